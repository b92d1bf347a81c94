// The Program view's files and the check of a program's text.
#include "cli/serve/ProgramSite.h"

#include "catalogue/CatalogueView.h"
#include "cli/serve/ProgramPage.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <vector>

namespace {

// Three jobs for the web server, none of which keeps state between calls. ProgramFile finds a path
// in a fixed table of built-in files. CheckProgramJson hands a text to ParseRoutine and turns the
// outcome into JSON, with Message and Messages splitting the checker's plain lines into line
// numbers and reasons. ProgramStoreReply maps a path and a body onto the store's List, Load or
// Save and picks the HTTP status.
struct StaticFile {
    const char* path;
    const char* type;
    // The address of the pointer, not its value: the texts are defined in another source file, and
    // reading them only at lookup keeps the table independent of the order in which globals are
    // initialised.
    const char* const* text;
    const std::string_view* gzip; // the same, compressed
};

constexpr const char* TYPE_HTML = "text/html; charset=utf-8";
constexpr const char* TYPE_SCRIPT = "text/javascript; charset=utf-8";
constexpr const char* TYPE_STYLE = "text/css; charset=utf-8";
constexpr const char* TYPE_SVG = "image/svg+xml";

// Blockly asks for its pictures under the media path the page gives it.
const StaticFile FILES[] = {
    {PATH_PROGRAM, TYPE_HTML, &PROGRAM_HTML, &PROGRAM_HTML_GZIP},
    {"/program.js", TYPE_SCRIPT, &PROGRAM_SCRIPT, &PROGRAM_SCRIPT_GZIP},
    {"/program.css", TYPE_STYLE, &PROGRAM_STYLE, &PROGRAM_STYLE_GZIP},
    {"/blockly/blockly.js", TYPE_SCRIPT, &BLOCKLY_SCRIPT, &BLOCKLY_SCRIPT_GZIP},
    {"/blockly/en.js", TYPE_SCRIPT, &BLOCKLY_MESSAGES, &BLOCKLY_MESSAGES_GZIP},
    {"/blockly/keyboard-navigation.js", TYPE_SCRIPT, &BLOCKLY_KEYBOARD_NAVIGATION,
     &BLOCKLY_KEYBOARD_NAVIGATION_GZIP},
    {"/blockly/media/sprites.png", TYPE_SVG, &BLOCKLY_SPRITES, &BLOCKLY_SPRITES_GZIP},
    {"/blockly/media/sprites.svg", TYPE_SVG, &BLOCKLY_SPRITES, &BLOCKLY_SPRITES_GZIP},
    {"/blockly/media/dropdown-arrow.svg", TYPE_SVG, &BLOCKLY_DROPDOWN_ARROW,
     &BLOCKLY_DROPDOWN_ARROW_GZIP},
    {"/blockly/media/delete-icon.svg", TYPE_SVG, &BLOCKLY_DELETE_ICON, &BLOCKLY_DELETE_ICON_GZIP},
    {"/blockly/media/foldout-icon.svg", TYPE_SVG, &BLOCKLY_FOLDOUT_ICON,
     &BLOCKLY_FOLDOUT_ICON_GZIP},
    {"/blockly/media/resize-handle.svg", TYPE_SVG, &BLOCKLY_RESIZE_HANDLE,
     &BLOCKLY_RESIZE_HANDLE_GZIP},
};

// "program:LINE: why" into its line and why; line 0 for a line of another form.
nlohmann::json Message(const std::string& text) {
    // Works only while CheckProgramJson gives ParseRoutine this same PROGRAM_NAME.
    const std::string prefix = std::string(PROGRAM_NAME) + ":";
    int line = 0;
    std::string why = text;
    if (text.compare(0, prefix.size(), prefix) == 0) {
        const char* begin = text.data() + prefix.size();
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(begin, end, line);
        // For "program:12: no such action", from_chars reads 12 and leaves ptr at ": no such
        // action". The test of ptr + 1 keeps both characters looked at inside the text.
        if (ec == std::errc() && ptr + 1 < end && ptr[0] == ':' && ptr[1] == ' ') {
            why = std::string(ptr + 2, end);
        } else {
            // Of the whole program: "program: 5 more errors".
            line = 0;
            // from_chars skips no spaces, so "program: 5 more errors" yields no number and the
            // reason "5 more errors". The reset above matters when a number was read but no ": "
            // follows it.
            const std::size_t from = text.find_first_not_of(' ', prefix.size());
            why = from == std::string::npos ? std::string() : text.substr(from);
        }
    }
    return {{"line", line}, {"message", why}};
}

// Splits the checker's one string into a list with an entry per message; blank lines are dropped.
// An indented line joins the entry before it, or starts one when there is none.
nlohmann::json Messages(const std::string& lines) {
    nlohmann::json list = nlohmann::json::array();
    std::size_t at = 0;
    while (at < lines.size()) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        const std::string line = lines.substr(at, end - at);
        // A message of several lines goes on with lines of its own, indented.
        if (!line.empty() && line[0] == ' ' && !list.empty())
            list.back()["message"] = list.back()["message"].get<std::string>() + "\n" + line;
        else if (!line.empty())
            list.push_back(Message(line));
        // After a last line without a newline this lands past the size, which ends the loop.
        at = end + 1;
    }
    return list;
}

} // namespace

// Paths must match exactly. On false, type, text and gzip are left as they were.
bool ProgramFile(const std::string& path, const char*& type, const char*& text,
                 std::string_view* gzip) {
    for (const StaticFile& file : FILES) {
        if (path == file.path) {
            type = file.type;
            text = *file.text;
            if (gzip)
                *gzip = *file.gzip;
            return true;
        }
    }
    return false;
}

std::string CheckProgramJson(std::string_view text, bool* checks,
                             std::vector<RoutineStep>* checked) {
    std::vector<RoutineStep> steps;
    std::string error;
    std::vector<std::string> warnings;
    // Where the robot stands is not known to the page, as to roxu run without --from.
    const bool ok = ParseRoutine(text, PROGRAM_NAME, -1, steps, error, &warnings);
    // Where the robot may stand before each play, as the checker follows it, so that the page
    // offers the actions that start there.
    nlohmann::json postures = nlohmann::json::object();
    // Runs whether or not the check passed, over whatever steps the parser left, so a text with
    // errors can still have postures.
    for (const RoutineStep& step : steps) {
        if (step.kind != StepKind::Play)
            continue;
        nlohmann::json names = nlohmann::json::array();
        for (int p = 0; p < POSTURE_COUNT; ++p) {
            if (step.before.test(static_cast<std::size_t>(p)))
                names.push_back(GetPostureName(p));
        }
        postures[std::to_string(step.line)] = std::move(names);
    }
    if (checks)
        *checks = ok;
    // The steps are moved out, so this must come after the loop that reads them. When the check
    // fails, checked is not touched: a caller has to look at checks first.
    if (checked && ok)
        *checked = std::move(steps);
    nlohmann::json notes = nlohmann::json::array();
    for (const std::string& w : warnings)
        notes.push_back(Message(w));
    return nlohmann::json{{"ok", ok},
                          {"errors", ok ? nlohmann::json::array() : Messages(error)},
                          {"warnings", std::move(notes)},
                          {"postures", std::move(postures)}}
        .dump();
}

// The path must be one of the three: whatever is neither the list nor the load path is treated as
// a save.
WebReply ProgramStoreReply(const std::string& path, const std::string& body, ProgramStore* store) {
    WebReply reply;
    reply.type = "application/json";
    const auto answer = [&reply](int status, const nlohmann::json& json) {
        reply.status = status;
        reply.body = json.dump();
        return reply;
    };
    if (!store)
        return answer(503, {{"error", "this server keeps no programs"}});
    if (path == PATH_PROGRAMS)
        return answer(200, {{"programs", store->List()}});
    std::string error;
    if (path == PATH_PROGRAM_LOAD) {
        std::string text;
        if (!store->Load(body, text, error))
            return answer(404, {{"error", error}});
        return answer(200, {{"name", body}, {"text", text}});
    }
    // Only the first newline divides: "walk\nsit\nstand" is the name "walk" and the text
    // "sit\nstand". Without a newline the whole body is the name and the text is empty. The text
    // is a view into body, not a copy.
    const std::size_t newline = body.find('\n');
    const std::string name = body.substr(0, newline);
    const std::string_view text = newline == std::string::npos
                                      ? std::string_view()
                                      : std::string_view(body).substr(newline + 1);
    if (!store->Save(name, text, PROGRAM_MAX_BYTES, error))
        return answer(422, {{"error", error}});
    return answer(200, {{"saved", name}, {"programs", store->List()}});
}
