// The Program view's side of roxu serve: its files and Blockly's, and the check of a
// program's text by the routine checker that roxu run uses.
#pragma once

#include "cli/serve/ProgramStore.h"
#include "cli/serve/WebServer.h"
#include "robots/Routine.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* PATH_PROGRAM = "/program";
constexpr const char* PATH_CHECK = "/api/check"; // a program's text in, its errors out
constexpr const char* PATH_RUN = "/api/run";     // the same, and played when it checks
constexpr const char* PATH_STOP = "/api/stop";   // the run ended, the walking stop sent
// The saved programs: their names; one's text by its name; NAME, a newline and the text.
constexpr const char* PATH_PROGRAMS = "/api/programs";
constexpr const char* PATH_PROGRAM_LOAD = "/api/programs/load";
constexpr const char* PATH_PROGRAM_SAVE = "/api/programs/save";
// The most a program's text may take: far more than a hand-made program, far less than the
// routine checker's own bound, so that a page cannot make the server read a megabyte.
constexpr std::size_t PROGRAM_MAX_BYTES = 64 * 1024;
// What a program is called in the checker's messages, which the page reads.
constexpr const char* PROGRAM_NAME = "program";

// The largest body a page sends: a program saved under its name.
constexpr std::size_t PROGRAM_BODY_MAX_BYTES = PROGRAM_NAME_MAX_BYTES + 1 + PROGRAM_MAX_BYTES;

// The static file of the Program view at path: its type and text, and when asked the same
// gzip-compressed; or false.
bool ProgramFile(const std::string& path, const char*& type, const char*& text,
                 std::string_view* gzip = nullptr);

// The checker's word on a program's text, as JSON:
// {"ok": bool, "errors": [{"line": N, "message": "why"}], "warnings": [...]}, line 0 for an
// error of the whole text (too big, too many errors to list).
// ok and steps, when given, get whether it checks and its steps.
std::string CheckProgramJson(std::string_view text, bool* ok = nullptr,
                             std::vector<RoutineStep>* steps = nullptr);

// The answer of a saved programs' path (list, load, save) to body, from store (null: 503).
WebReply ProgramStoreReply(const std::string& path, const std::string& body, ProgramStore* store);
