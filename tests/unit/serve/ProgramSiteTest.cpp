// The Program view's routes: its files as open as the page's, and the check of a program's
// text behind the key, each error with its line as the page puts it on its block.
#include "cli/serve/ProgramSite.h"
#include "cli/serve/ServeSite.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

constexpr const char* KEY = "feedfacefeedfacefeedfacefeedfacefeedfacefeedface";
constexpr const char* HOST = "127.0.0.1:21080";
constexpr const char* ORIGIN = "http://127.0.0.1:21080";

// Stands in for the robot behind the site: it counts what arrives and keeps the programs handed
// over, so a test can prove that a refused request got no further than the site.
class NoRobot final : public OrderTaker {
public:
    // The comma counts the order first and then gives true, so an offer is always taken.
    bool Offer(const WebOrder&, const std::string&) override { return ++orders, true; }
    void Hold(const std::string&, const WebOrder&, const std::string&) override { ++orders; }
    void Release(const std::string&, const std::string&) override { ++orders; }
    void Heard() override {}
    void PagesLeft() override {}
    void Reconnect() override { ++orders; }
    std::string Status() override { return "{}"; }
    bool RunProgram(std::vector<RoutineStep> steps) override {
        // A second program is turned down until StopProgram clears the flag; the site's 409 in the
        // run test rests on this false.
        if (playing)
            return false;
        programs.push_back(std::move(steps));
        playing = true;
        return true;
    }
    // Counted even when nothing plays, so the count shows how many stop requests came through, not
    // how many programs ended.
    void StopProgram() override {
        ++stops;
        playing = false;
    }
    // Counts Offer, Hold, Release and Reconnect; heartbeats, programs and stops are left out.
    int orders = 0;
    std::vector<std::vector<RoutineStep>> programs;
    bool playing = false;
    int stops = 0;
};

// Members are built in the order they are declared, so gate and robot must stay above site, which
// is made from them. The clock stands still at 0, and no program store is passed.
struct Site {
    AccessGate gate{KEY, {HOST}};
    NoRobot robot;
    ServeSite site{gate, robot, [] { return std::uint64_t{0}; }};
};

// A request that passes the gate: right Host, Origin and key. Tests copy it and spoil one field,
// or change the target to reach the run and stop routes; the page's id is left empty.
WebRequest Check(const std::string& text) {
    return {"POST", PATH_CHECK, HOST, ORIGIN, KEY, "127.0.0.1", "40000", text};
}

// Expects 200 even for a faulty program: here the faults are the answer itself, told in "ok" and
// "errors", while the run route answers the same faults with 422.
nlohmann::json Checked(Site& s, const std::string& text) {
    const WebReply reply = s.site.Handle(Check(text));
    EXPECT_EQ(reply.status, 200) << reply.body;
    return nlohmann::json::parse(reply.body);
}

} // namespace

TEST(ProgramSite, TheViewAndBlocklyNeedNoKeyAndLoadNothingFromElsewhere) {
    Site s;
    // The type does not follow the file's ending: sprites.png is expected as SVG.
    const std::vector<std::pair<std::string, std::string>> files = {
        {PATH_PROGRAM, "text/html"},
        {"/program.js", "text/javascript"},
        {"/program.css", "text/css"},
        {"/blockly/blockly.js", "text/javascript"},
        {"/blockly/en.js", "text/javascript"},
        {"/blockly/keyboard-navigation.js", "text/javascript"},
        {"/blockly/media/sprites.png", "image/svg+xml"},
        {"/blockly/media/dropdown-arrow.svg", "image/svg+xml"},
    };
    for (const auto& [path, type] : files) {
        // Origin and key are both empty, as when a browser opens the address for the first time.
        const WebReply reply = s.site.Handle({"GET", path, HOST, "", "", "127.0.0.1", "1", ""});
        EXPECT_EQ(reply.status, 200) << path;
        // rfind from position 0 can match at the start alone, so a type followed by a charset
        // passes as well.
        EXPECT_EQ(reply.type.rfind(type, 0), 0u) << path << ": " << reply.type;
        EXPECT_FALSE(reply.body.empty()) << path;
    }
    const WebReply view = s.site.Handle({"GET", PATH_PROGRAM, HOST, "", "", "127.0.0.1", "1", ""});
    EXPECT_EQ(view.body.find("http"), std::string::npos) << "the view loads nothing from elsewhere";
    for (const char* script : {"/blockly/blockly.js", "/blockly/en.js",
                               "/blockly/keyboard-navigation.js", "/stream.js", "/program.js"})
        EXPECT_NE(view.body.find(script), std::string::npos) << script;
    // Blockly whole: its last lines, not a cut-off prefix.
    const WebReply blockly =
        s.site.Handle({"GET", "/blockly/blockly.js", HOST, "", "", "127.0.0.1", "1", ""});
    EXPECT_GT(blockly.body.size(), 500000u);
    // The search starts 100 bytes before the end. For a shorter body the subtraction wraps to a
    // huge start, find gives npos, and the check fails without reading out of range.
    EXPECT_NE(blockly.body.find("}));", blockly.body.size() - 100), std::string::npos);
    // A foreign Host learns nothing, not even that the view exists.
    EXPECT_EQ(
        s.site.Handle({"GET", PATH_PROGRAM, "evil.example", "", "", "127.0.0.1", "1", ""}).status,
        403);
    // The path is known and the Origin is right, so the method alone is refused.
    EXPECT_EQ(s.site.Handle({"POST", PATH_PROGRAM, HOST, ORIGIN, "", "127.0.0.1", "1", ""}).status,
              405);
}

TEST(ProgramSite, TheViewComesCompressedToABrowserThatTakesGzip) {
    Site s;
    // Gives the value of the first header with exactly this name, or an empty string when there is
    // none, which the checks below read as "not sent". Both returns must be std::string for the
    // lambda's type to be deduced.
    const auto header = [](const WebReply& reply, const std::string& name) {
        for (const auto& [n, value] : reply.headers) {
            if (n == name)
                return value;
        }
        return std::string();
    };
    for (const char* path : {PATH_PROGRAM, "/program.js", "/blockly/blockly.js",
                             "/blockly/keyboard-navigation.js", "/blockly/media/sprites.svg"}) {
        WebRequest ask{"GET", path, HOST, "", "", "127.0.0.1", "1", ""};
        const WebReply plain = s.site.Handle(ask);
        // The same request goes out again with this flag alone changed, so any difference between
        // the two replies comes from it.
        ask.acceptsGzip = true;
        const WebReply packed = s.site.Handle(ask);
        ASSERT_EQ(packed.status, 200) << path;
        EXPECT_EQ(packed.type, plain.type) << path;
        EXPECT_EQ(header(plain, "Content-Encoding"), "") << path;
        EXPECT_EQ(header(packed, "Content-Encoding"), "gzip") << path;
        // Caches along the way keep the two apart.
        EXPECT_EQ(header(plain, "Vary"), "Accept-Encoding") << path;
        EXPECT_EQ(header(packed, "Vary"), "Accept-Encoding") << path;
        // A gzip member of this very file: its magic, and its trailer's length of what it holds.
        ASSERT_GT(packed.body.size(), 18u) << path;
        EXPECT_EQ(packed.body.compare(0, 2, "\x1f\x8b"), 0) << path;
        // The trailer ends with the unpacked length, lowest byte first, so the loop reads from the
        // last byte back: 10 27 00 00 in hex gives 0x2710, which is 10000. The cast keeps bytes
        // above 0x7f from turning negative.
        std::uint32_t length = 0;
        for (int i = 3; i >= 0; --i)
            length =
                length << 8 | static_cast<unsigned char>(packed.body[packed.body.size() - 4 + i]);
        EXPECT_EQ(length, plain.body.size()) << path;
        EXPECT_LT(packed.body.size(), plain.body.size()) << path;
    }
    WebRequest blockly{"GET", "/blockly/blockly.js", HOST, "", "", "127.0.0.1", "1", ""};
    const std::size_t whole = s.site.Handle(blockly).body.size();
    blockly.acceptsGzip = true;
    EXPECT_LT(s.site.Handle(blockly).body.size(), whole / 3);
    // The answers of the key's routes are never compressed: they are small, and a secret sent
    // compressed beside a page's own text could be guessed from the length.
    WebRequest check = Check("send fwd\n");
    check.acceptsGzip = true;
    const WebReply checked = s.site.Handle(check);
    EXPECT_EQ(checked.status, 200);
    EXPECT_EQ(header(checked, "Content-Encoding"), "");
}

TEST(ProgramSite, TheCheckNeedsTheKeyAndTheOriginAndABoundedBody) {
    Site s;
    WebRequest keyless = Check("send fwd\n");
    keyless.key = "";
    EXPECT_EQ(s.site.Handle(keyless).status, 401);
    WebRequest foreign = Check("send fwd\n");
    // The key is still the right one: knowing it does not help a request that comes from another
    // origin.
    foreign.origin = "http://evil.example";
    EXPECT_EQ(s.site.Handle(foreign).status, 403);
    WebRequest get = Check("");
    get.method = "GET";
    EXPECT_EQ(s.site.Handle(get).status, 405);
    // 64 KiB is a program; a byte more is not.
    std::string text;
    // One line is 9 bytes, so 7281 whole lines make 65529 of the 65536 bytes, and the resize pads
    // the last 7 with spaces. The text meets the bound exactly without cutting a command in two.
    while (text.size() + 9 <= PROGRAM_MAX_BYTES)
        text += "send fwd\n";
    text.resize(PROGRAM_MAX_BYTES, ' ');
    EXPECT_EQ(s.site.Handle(Check(text)).status, 200);
    EXPECT_EQ(s.site.Handle(Check(text + " ")).status, 413);
    EXPECT_EQ(s.robot.orders, 0) << "a check sends nothing";
}

TEST(ProgramSite, EveryErrorWithItsLineAndTheWarnings) {
    Site s;
    struct Case {
        const char* text;
        bool ok;
        std::vector<int> errorLines;
        std::vector<int> warningLines;
    };
    // Lines count from 1. The checker goes on after a fault, hence 2, 3 and 4 in one case; a block
    // left open is reported where it opens, not at the end of the text; a define that nothing uses
    // is a warning and leaves ok true.
    const Case cases[] = {
        {"# a walk\nsend fwd\nsleep 500\nsend stop\n", true, {}, {}},
        {"send stand\nrepeat 2\n  play L_REQ.M_PLYME.S_GIVETOUCH.stand\nend\n"
         "while not ball seen\n  send left\nend\n",
         true,
         {},
         {}},
        // A message of several lines stays one error, on its line.
        {"send stand\nplay SIT\n", false, {2}, {}},
        // A posture fault: the action starts from STAND, the robot sits.
        {"send sit\nplay L_REQ.M_PLYME.S_GIVETOUCH.stand\n", false, {2}, {}},
        {"send fwd\nsleep soon\nlook sideways\nrepeat 0\nend\n", false, {2, 3, 4}, {}},
        {"if ball seen\n  say yes\nelse\n  say no\nelse\nend\n", false, {5}, {}},
        {"while battery <\nend\nsend fwd\n", false, {1}, {}},
        {"repeat 3\n  send fwd\n", false, {1}, {}},
        {"send stop\ndefine spin\n  send left\nend\n", true, {}, {2}},
    };
    for (const Case& c : cases) {
        const nlohmann::json result = Checked(s, c.text);
        EXPECT_EQ(result["ok"], c.ok) << c.text << result.dump();
        std::vector<int> lines, warnings;
        for (const auto& e : result["errors"]) {
            lines.push_back(e["line"]);
            EXPECT_FALSE(e["message"].get<std::string>().empty());
            // The line has a field of its own, so the message must not carry the checker's
            // "program:" prefix to the page.
            EXPECT_EQ(e["message"].get<std::string>().find("program:"), std::string::npos);
        }
        for (const auto& w : result["warnings"])
            warnings.push_back(w["line"]);
        // Whole lists are compared, so an extra fault, a missing one or another order fails as
        // well.
        EXPECT_EQ(lines, c.errorLines) << c.text << result.dump();
        EXPECT_EQ(warnings, c.warningLines) << c.text << result.dump();
    }
    // Past the errors the checker lists, the rest are counted on a line of their own.
    std::string many;
    for (int i = 0; i < 25; ++i)
        many += "sleep x\n";
    const nlohmann::json result = Checked(s, many);
    ASSERT_EQ(result["errors"].size(), 21u);
    EXPECT_EQ(result["errors"][19]["line"], 20);
    EXPECT_EQ(result["errors"][20]["line"], 0);
    EXPECT_EQ(result["errors"][20]["message"], "5 more errors");
}

TEST(ProgramSite, ARunStartsOnlyWhenTheProgramChecksAndOneAtATime) {
    Site s;
    WebRequest run = Check("send fwd\nsleep 500\nsend stop\n");
    run.target = PATH_RUN;
    WebRequest stop = Check("");
    stop.target = PATH_STOP;

    // What does not check never reaches the robot, and the page learns why, line by line.
    WebRequest wrong = run;
    wrong.body = "send sit\nplay L_REQ.M_PLYME.S_GIVETOUCH.stand\n";
    const WebReply refused = s.site.Handle(wrong);
    // The body has the same form as the check's answer, so the page can mark the blocks in the
    // same way.
    EXPECT_EQ(refused.status, 422);
    const auto why = nlohmann::json::parse(refused.body);
    EXPECT_EQ(why["ok"], false);
    ASSERT_EQ(why["errors"].size(), 1u);
    EXPECT_EQ(why["errors"][0]["line"], 2);
    EXPECT_TRUE(s.robot.programs.empty());

    EXPECT_EQ(s.site.Handle(run).status, 202);
    ASSERT_EQ(s.robot.programs.size(), 1u);
    // Each step keeps the line it was written on through the parsing; three commands on three
    // lines give 1, 2, 3.
    std::vector<int> lines;
    for (const RoutineStep& step : s.robot.programs[0])
        lines.push_back(step.line);
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 3}));
    // The program itself is fine; the robot's RunProgram gives false because the first one is
    // still playing.
    EXPECT_EQ(s.site.Handle(run).status, 409) << "one program at a time";
    EXPECT_EQ(s.site.Handle(stop).status, 202);
    EXPECT_EQ(s.robot.stops, 1);
    // Accepted again because the stop cleared the playing flag; this is the second program the
    // robot holds.
    EXPECT_EQ(s.site.Handle(run).status, 202);

    // Run and Stop are orders: the key and the page's own origin, a bounded body.
    for (WebRequest* request : {&run, &stop}) {
        // Spoils a copy, so run itself stays valid for the size check after the loop.
        WebRequest keyless = *request;
        keyless.key = "";
        EXPECT_EQ(s.site.Handle(keyless).status, 401) << request->target;
        WebRequest foreign = *request;
        foreign.origin = "http://evil.example";
        EXPECT_EQ(s.site.Handle(foreign).status, 403) << request->target;
    }
    WebRequest big = run;
    // A line of # is a comment, so nothing but its length can be the reason for the refusal.
    big.body = std::string(PROGRAM_MAX_BYTES + 1, '#');
    EXPECT_EQ(s.site.Handle(big).status, 413);
    // Still the two runs and the one stop from before the loop: none of the refused requests
    // reached the robot.
    EXPECT_EQ(s.robot.programs.size(), 2u);
    EXPECT_EQ(s.robot.stops, 1);
}

TEST(ProgramStore, NamesThatStayInTheFolder) {
    for (const char* good : {"walk", "Walk 2", "a-b_c.d", "x", "0"})
        EXPECT_EQ(ProgramNameProblem(good), "") << good;
    // An empty answer means the name is good, so these must each give some text. A dot or a space
    // is fine inside a name but not in front, and separators, control characters and letters
    // outside ASCII are refused.
    for (const char* bad :
         {"", ".hidden", "..", " lead", "a/b", "a\\b", "../up", "é", "a\nb", "a:b", "a*"})
        EXPECT_NE(ProgramNameProblem(bad), "") << bad;
    // The bound is inclusive and counts bytes.
    EXPECT_EQ(ProgramNameProblem(std::string(PROGRAM_NAME_MAX_BYTES, 'a')), "");
    EXPECT_NE(ProgramNameProblem(std::string(PROGRAM_NAME_MAX_BYTES + 1, 'a')), "");
}

TEST(ProgramStore, SaveListLoadWithinTheirBounds) {
    // Taking the address of folder inside its own initializer is allowed, since its value is not
    // read. The address helps to keep apart the folders of separate runs.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("roxu-programs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + std::to_string(reinterpret_cast<std::uintptr_t>(&folder)));
    // An ASSERT that fails leaves the test before the cleanup at its end, so a folder of the same
    // name may remain from an earlier run. Removing one that does not exist is no error.
    std::filesystem::remove_all(folder);
    // Neither level of this path exists yet, so the first Save has to create both.
    ProgramStore store(folder / "roxu" / "programs");
    EXPECT_TRUE(store.List().empty()) << "no folder yet, no programs";
    std::string error, text;
    EXPECT_FALSE(store.Load("walk", text, error));
    ASSERT_TRUE(store.Save("walk", "send fwd\n", PROGRAM_MAX_BYTES, error)) << error;
    ASSERT_TRUE(store.Save("a turn", "send left\n", PROGRAM_MAX_BYTES, error)) << error;
    // Sorted by name, not by time: "walk" was saved first.
    EXPECT_EQ(store.List(), (std::vector<std::string>{"a turn", "walk"}));
    ASSERT_TRUE(store.Load("walk", text, error));
    EXPECT_EQ(text, "send fwd\n");
    // Saved over, whole.
    ASSERT_TRUE(store.Save("walk", "send bwd\nsend stop\n", PROGRAM_MAX_BYTES, error));
    ASSERT_TRUE(store.Load("walk", text, error));
    EXPECT_EQ(text, "send bwd\nsend stop\n");
    EXPECT_FALSE(store.Save("../walk", "send fwd\n", PROGRAM_MAX_BYTES, error));
    // This path leads to the file saved above, so the refusal comes from the name and not from a
    // missing file.
    EXPECT_FALSE(store.Load("../programs/walk", text, error));
    // The caller sets the size limit: 11 bytes against 10. A refused save must not count as a
    // program either, or the filling loop below would run into the bound too early.
    EXPECT_FALSE(store.Save("big", std::string(11, 'x'), 10, error));
    // Past the count only a name already there is saved.
    for (std::size_t i = store.List().size(); i < PROGRAM_MAX_COUNT; ++i)
        ASSERT_TRUE(store.Save("p" + std::to_string(i), "sleep 1\n", PROGRAM_MAX_BYTES, error));
    // Two programs were there and the loop added p2 and onwards, so the store is now exactly full
    // and a new name is one too many.
    EXPECT_FALSE(store.Save("one more", "sleep 1\n", PROGRAM_MAX_BYTES, error));
    EXPECT_NE(error.find("save over"), std::string::npos) << error;
    EXPECT_TRUE(store.Save("walk", "sleep 2\n", PROGRAM_MAX_BYTES, error)) << error;
    EXPECT_EQ(store.List().size(), PROGRAM_MAX_COUNT);
    // Nothing else lies in the folder: no temporary file left behind.
    std::size_t files = 0;
    // Walks the folder itself instead of asking List, so a stray file would count whatever its
    // name.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(folder / "roxu" / "programs"))
        ++files;
    EXPECT_EQ(files, PROGRAM_MAX_COUNT);
    std::filesystem::remove_all(folder);
}

TEST(ProgramStore, TheRoutesBehindTheKey) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("roxu-program-routes-" + std::to_string(reinterpret_cast<std::uintptr_t>(&folder)));
    std::filesystem::remove_all(folder);
    ProgramStore store(folder);
    AccessGate gate{KEY, {HOST}};
    NoRobot robot;
    // The site gets the store's address, so the store is declared first and outlives it.
    ServeSite site{gate, robot, [] { return std::uint64_t{0}; }, &store};
    const auto request = [](const char* method, const char* path, const std::string& body) {
        return WebRequest{method, path, HOST, ORIGIN, KEY, "127.0.0.1", "40000", body};
    };
    // The first line of the body is the name and the rest is the text: "walk", then "send fwd\n".
    // The load route takes the name alone.
    EXPECT_EQ(site.Handle(request("POST", PATH_PROGRAM_SAVE, "walk\nsend fwd\n")).status, 200);
    const WebReply list = site.Handle(request("GET", PATH_PROGRAMS, ""));
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(nlohmann::json::parse(list.body)["programs"], nlohmann::json::array({"walk"}));
    const WebReply loaded = site.Handle(request("POST", PATH_PROGRAM_LOAD, "walk"));
    ASSERT_EQ(loaded.status, 200);
    EXPECT_EQ(nlohmann::json::parse(loaded.body)["text"], "send fwd\n");
    // A good name without a file gives 404, while the bad name after it gives 422.
    EXPECT_EQ(site.Handle(request("POST", PATH_PROGRAM_LOAD, "none")).status, 404);
    EXPECT_EQ(site.Handle(request("POST", PATH_PROGRAM_SAVE, ".x\nsend fwd\n")).status, 422);
    // Too long a program is 422 on this route, not the 413 of check and run.
    EXPECT_EQ(site.Handle(request("POST", PATH_PROGRAM_SAVE,
                                  "big\n" + std::string(PROGRAM_MAX_BYTES + 1, '#')))
                  .status,
              422);
    for (const char* path : {PATH_PROGRAMS, PATH_PROGRAM_LOAD, PATH_PROGRAM_SAVE}) {
        // The body would replace "walk" if the save went through, which the load at the end would
        // show.
        WebRequest keyless =
            request(std::string(path) == PATH_PROGRAMS ? "GET" : "POST", path, "walk\nsend bwd\n");
        keyless.key = "";
        EXPECT_EQ(site.Handle(keyless).status, 401) << path;
    }
    // Read from the store directly, so the proof does not lean on the site's own answer.
    std::string text, error;
    ASSERT_TRUE(store.Load("walk", text, error));
    EXPECT_EQ(text, "send fwd\n") << "nothing refused was saved";
    std::filesystem::remove_all(folder);
}

TEST(ProgramSite, TheCheckSaysWhereTheRobotMayStandBeforeEachPlay) {
    Site s;
    const nlohmann::json fits = Checked(s, "send stand\nplay L_REQ.M_PLYME.S_GIVETOUCH.stand\n"
                                           "if busy\n  send sit\n"
                                           "  play L_CONTACT.M_FRONT.S_HOLD.sit\nend\n");
    EXPECT_EQ(fits["ok"], true) << fits.dump();
    EXPECT_EQ(fits["postures"]["2"], nlohmann::json::array({"STAND"})) << fits.dump();
    EXPECT_EQ(fits["postures"]["5"], nlohmann::json::array({"SIT"})) << fits.dump();
    EXPECT_EQ(fits["postures"].size(), 2u);
    // While the check fails nothing is said: the page offers every action.
    const nlohmann::json fault = Checked(s, "send sit\nplay L_REQ.M_PLYME.S_GIVETOUCH.stand\n");
    EXPECT_EQ(fault["ok"], false);
    EXPECT_TRUE(fault["postures"].empty()) << fault.dump();
}
