// The page of roxu serve, its scripts and its style: the files of page/, built into the program.
#pragma once

extern const char* const PAGE_HTML;
extern const char* const PAGE_SCRIPT;
extern const char* const PAGE_STYLE;
// The reader of the status stream, shared with the Program view.
extern const char* const PAGE_STREAM_SCRIPT;
extern const char* const DRIVING_SCRIPT; // both views': who drives
