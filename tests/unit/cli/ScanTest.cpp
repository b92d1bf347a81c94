// roxu scan and roxu remember in-process against scripted hosts on a virtual clock: what is
// listed and how it ends, what is remembered, the networks refused before any connect, the
// progress line on a terminal, the address dialog's reading of an address to remember.
#include "cli/Roxu.h"
#include "tests/support/AnsweringRobot.h"
#include "tests/support/RoxuInProcess.h"
#include "tests/support/ScriptedHosts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

using testing_support::Interface;
using testing_support::RunRoxuInProcess;
using testing_support::ScriptedHosts;
using Kind = ScriptedHosts::Kind;
using World = testing_support::RoxuWorld;

// Each test builds its fakes first, then passes a command line to RunRoxuInProcess and compares
// the exit code, the two output texts and what was stored. The hosts and robots are never handed
// to the command: they take effect by being alive, so they must be declared before the run and
// outlive it. A World goes the other way: it is passed in with the remembered address, interfaces
// and terminal flag set, and comes back with the addresses written in stored. That list grows over
// runs that share a World, so a test wanting a clean start declares a new one.
TEST(ScanCommand, ListsByAddressMarksTheRememberedOneAndEndsByWhatItFound) {
    ScriptedHosts net;
    net.Add("127.0.42.200", {Kind::Robot, 7, 41, true, 1, 30});
    net.Add("127.0.42.5", {Kind::Robot, 7, 87, true, 1, 90});
    net.Add("127.0.42.9", {Kind::Robot, 3});
    // The false makes the battery question go unanswered, so the 0 before it must show up as "?"
    // and as null in JSON, never as an empty battery of 0%.
    net.Add("127.0.42.6", {Kind::Robot, 7, 0, false});
    World world;
    world.remembered = "127.0.42.200, the kitchen";
    const auto run = RunRoxuInProcess({"scan", "127.0.42.0/24"}, world);
    EXPECT_EQ(run.code, ROXU_EXIT_DONE) << run.err;
    EXPECT_EQ(run.out, "127.0.42.5  ROXU VMB-7  battery 87%\n"
                       "127.0.42.6  ROXU VMB-7  battery ?\n"
                       "127.0.42.9  other model 3\n"
                       "127.0.42.200  ROXU VMB-7  battery 41%  (remembered)\n");
    EXPECT_TRUE(world.stored.empty());

    const auto json = RunRoxuInProcess({"scan", "127.0.42.0/24", "--json"}, world);
    const nlohmann::json list = nlohmann::json::parse(json.out);
    // An ASSERT, because the lines below index up to list[3], and reading past the end of a const
    // JSON array is undefined.
    ASSERT_EQ(list.size(), 4u);
    // Both sides are parsed, so key order and spacing in the output are free to change; names,
    // types and values are not.
    EXPECT_EQ(list[0], nlohmann::json::parse(R"({"address":"127.0.42.5","model":7,"vmb7":true,
        "battery":87,"remembered":false})"));
    EXPECT_TRUE(list[1]["battery"].is_null());
    EXPECT_EQ(list[2], nlohmann::json::parse(R"({"address":"127.0.42.9","model":3,"vmb7":false,
        "battery":null,"remembered":false})"));
    EXPECT_TRUE(list[3]["remembered"].get<bool>());

    // Only another model there: listed, and no VMB-7 found.
    const auto other = RunRoxuInProcess({"scan", "127.0.42.9/32"}, world);
    // A listed host is not enough for success: the exit code depends on a model 7 being found, and
    // the verdict goes to the error text so that the output stays a pure list.
    EXPECT_EQ(other.code, ROXU_EXIT_NO_ROBOT);
    EXPECT_EQ(other.out, "127.0.42.9  other model 3\n");
    EXPECT_EQ(other.err, "roxu: no ROXU VMB-7 answered on 1 address\n");
}

TEST(ScanCommand, RemembersOnlyTheOneRobotFound) {
    ScriptedHosts net;
    net.Add("127.0.42.5", {Kind::Robot});
    net.Add("127.0.42.9", {Kind::Robot, 3});
    net.Add("127.0.43.5", {Kind::Robot});

    World one;
    auto run = RunRoxuInProcess({"scan", "127.0.42.0/24", "--remember"}, one);
    EXPECT_EQ(run.code, ROXU_EXIT_DONE);
    EXPECT_EQ(one.stored, std::vector<std::string>{"127.0.42.5"});
    EXPECT_EQ(run.err, "roxu: remembered 127.0.42.5: the panel offers it at its next start\n");

    World two;
    two.remembered = "10.0.1.7";
    run = RunRoxuInProcess({"scan", "127.0.42.0/24", "127.0.43.0/24", "--remember"}, two);
    // Two robots are still a successful scan; the choice left open changes the message and the
    // store, not the exit code.
    EXPECT_EQ(run.code, ROXU_EXIT_DONE);
    EXPECT_TRUE(two.stored.empty());
    EXPECT_EQ(run.err, "roxu: 2 robots found; nothing remembered: pick one with roxu remember "
                       "ADDRESS\n");

    World none;
    run = RunRoxuInProcess({"scan", "127.0.44.0/24", "--remember"}, none);
    EXPECT_EQ(run.code, ROXU_EXIT_NO_ROBOT);
    EXPECT_TRUE(none.stored.empty());

    World failing;
    failing.storeFails = true;
    run = RunRoxuInProcess({"scan", "127.0.42.0/24", "--remember"}, failing);
    // The robot was found, yet a failed write must not end as done, or a script would believe the
    // address was kept.
    EXPECT_EQ(run.code, ROXU_EXIT_NO_ANSWER);
    EXPECT_EQ(run.err, "roxu: 127.0.42.5: the panel's settings could not be written; nothing "
                       "remembered\n");
}

// Refused before a single connect: what is not a network, not local, or too large.
TEST(ScanCommand, RefusesNetworksBeforeProbing) {
    ScriptedHosts net;
    struct Case {
        std::vector<std::string> args;
        // A piece of the expected message, searched for anywhere in the error text, so a case may
        // leave out the rest of the sentence.
        const char* message;
    };
    // Sizes count whole networks: a /21 is 2^11 = 2048 addresses, and two /23 and a /24 add up to
    // 512 + 512 + 256 = 1280, over the limit although each network alone is under it. --force
    // lifts the 1024 limit but neither the 65536 one nor the rule that a network be local. One bad
    // argument refuses the whole command, even after a good one.
    const Case cases[] = {
        {{"127.0.0.0/16"}, "65536 addresses: more than 1024 want --force (up to 65536)"},
        {{"127.0.0.0/21"}, "2048 addresses: more than 1024 want --force"},
        {{"127.0.0.0/15", "--force"}, "131072 addresses: too many to scan; at most 65536"},
        {{"127.0.0.0/8", "--force"}, "too many to scan"},
        {{"127.0.0.0/23", "127.0.2.0/23", "127.0.4.0/24"}, "1280 addresses: more than 1024"},
        {{"8.8.8.0/24", "--force"}, "8.8.8.0/24: not a local network"},
        {{"127.0.0.0/24", "nonsense"}, "nonsense: not a network of the form A.B.C.D/BITS"},
        {{}, "no network to scan: no interface is up"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"scan"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = RunRoxuInProcess(args);
        EXPECT_EQ(run.code, ROXU_EXIT_USAGE) << c.message;
        // rfind with position 0 can match at the start only, so this is a "starts with" test.
        EXPECT_EQ(run.err.rfind("roxu: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // One net lives through all the cases, so this single zero covers every refusal above.
    EXPECT_EQ(net.Connects(), 0u);

    // Within the limits, --force lets a /16 be scanned.
    const auto run = RunRoxuInProcess({"scan", "127.1.0.0/16", "--force", "--timeout", "100"});
    EXPECT_EQ(run.code, ROXU_EXIT_NO_ROBOT);
    // 65536 less the network's first and last address; the count started from zero, as checked
    // above.
    EXPECT_EQ(net.Connects(), 65534u);
}

TEST(ScanCommand, ScansTheInterfacesNetworksWhenNoneIsNamed) {
    ScriptedHosts net;
    net.Add("192.168.7.20", {Kind::Robot, 7, 64});
    World world;
    world.interfaces = {Interface("wlan0", {{192, 168, 7, 2}}, {{255, 255, 0, 0}})};
    const auto run = RunRoxuInProcess({"scan"}, world);
    EXPECT_EQ(run.code, ROXU_EXIT_DONE);
    EXPECT_EQ(run.out, "192.168.7.20  ROXU VMB-7  battery 64%\n");
    EXPECT_EQ(run.err, "roxu: wlan0: 192.168.0.0/16 is larger than a /24; scanning "
                       "192.168.7.0/24 around 192.168.7.2\n");
    EXPECT_EQ(net.Connects(), 254u);
}

TEST(ScanCommand, ShowsProgressOnlyOnATerminalAndClearsIt) {
    ScriptedHosts net;
    net.Add("127.0.42.5", {Kind::Robot});
    for (bool terminal : {false, true}) {
        World world;
        world.errorIsTerminal = terminal;
        const auto run = RunRoxuInProcess({"scan", "127.0.42.0/24"}, world);
        EXPECT_EQ(run.code, ROXU_EXIT_DONE);
        // Compares two booleans, so the progress text must be present on a terminal and absent
        // elsewhere.
        EXPECT_EQ(run.err.find("scanning: 254 of 254 addresses probed") != std::string::npos,
                  terminal)
            << run.err;
        if (terminal) {
            EXPECT_EQ(run.err.back(), '\r') << "the line is cleared at the end";
        } else {
            EXPECT_EQ(run.err, "");
        }
        EXPECT_EQ(run.out, "127.0.42.5  ROXU VMB-7  battery 87%\n");
    }
}

TEST(RememberCommand, PrintsChecksAndStores) {
    World nothing;
    auto run = RunRoxuInProcess({"remember"}, nothing);
    EXPECT_EQ(run.code, ROXU_EXIT_NO_ROBOT);
    EXPECT_EQ(run.err, "roxu: no address is remembered; the panel offers 10.0.1.100 at its "
                       "next start\n");

    struct Case {
        const char* text;
        const char* stored; // nullptr: refused with the dialog's message
        // Which of the four numbers the message names, the first one at fault; a missing number
        // counts, so "10.0.1" fails at the fourth.
        const char* box;
    };
    // Blanks, a plus sign and leading zeros are accepted and dropped: " 10 .0.+1.007" is stored as
    // 10.0.1.7.
    const Case cases[] = {{"127.0.42.5", "127.0.42.5", ""},  {" 10 .0.+1.007", "10.0.1.7", ""},
                          {"10.0.1.256", nullptr, "fourth"}, {"10.-1.1.1", nullptr, "second"},
                          {"10.0.1", nullptr, "fourth"},     {"robot", nullptr, "first"}};
    for (const Case& c : cases) {
        World world;
        world.remembered = "192.168.0.7";
        run = RunRoxuInProcess({"remember", c.text}, world);
        if (c.stored) {
            EXPECT_EQ(run.code, ROXU_EXIT_DONE) << c.text;
            EXPECT_EQ(world.stored, std::vector<std::string>{c.stored});
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, std::string("roxu: remembered ") + c.stored +
                                   ": the panel offers it at its next start\n");
        } else {
            EXPECT_EQ(run.code, ROXU_EXIT_USAGE) << c.text;
            EXPECT_TRUE(world.stored.empty());
            EXPECT_EQ(run.err, std::string("roxu: ") + c.text + ": the " + c.box +
                                   " number: Please enter an integer between 0 and 255.\n");
        }
    }

    // Addresses no robot can have, and one of five numbers, each with its own word.
    const struct {
        std::vector<std::string> args;
        const char* said;
    } refused[] = {
        {{"remember", "0.0.0.0"}, "0.0.0.0: no robot can have this address"},
        {{"remember", "255.255.255.255"}, "255.255.255.255: no robot can have this address"},
        {{"remember", "224.0.0.251"}, "224.0.0.251: no robot can have this address"},
        {{"remember", "1.2.3.4.5"}, "1.2.3.4.5: 5 numbers; an address is four numbers"},
    };
    for (const auto& c : refused) {
        World world;
        run = RunRoxuInProcess(c.args, world);
        EXPECT_EQ(run.code, ROXU_EXIT_USAGE) << c.args[1];
        // Matches the beginning only, leaving room for further words after the reason.
        EXPECT_EQ(run.err.rfind(std::string("roxu: ") + c.said, 0), 0u) << run.err;
        EXPECT_TRUE(world.stored.empty()) << c.args[1];
    }
    // --check asks the model first: another model is not remembered.
    for (const char* model : {"3", "7"}) {
        // Made anew for each model and alive until the end of the round, since --check puts its
        // question to it during the run.
        testing_support::AnsweringRobot robot(
            std::map<std::string, std::string>{{"RoxuType", model}});
        World world;
        run = RunRoxuInProcess({"remember", "--check", "127.0.42.7"}, world);
        const bool vmb7 = std::string(model) == "7";
        EXPECT_EQ(run.code, vmb7 ? ROXU_EXIT_DONE : ROXU_EXIT_NO_ROBOT) << run.err;
        EXPECT_EQ(world.stored,
                  vmb7 ? std::vector<std::string>{"127.0.42.7"} : std::vector<std::string>{});
        if (!vmb7) {
            EXPECT_EQ(run.err, "roxu: 127.0.42.7: answered model 3, not a VMB-7; nothing "
                               "remembered\n");
        }
    }

    // What is printed is what the panel will offer, read as the panel reads it.
    World lenient;
    // Typed in, 300 would be refused; already stored, it is reduced to a byte, 300 - 256 = 44, and
    // the text after the fourth number is ignored.
    lenient.remembered = "300.1.2.3 and more";
    run = RunRoxuInProcess({"remember"}, lenient);
    EXPECT_EQ(run.code, ROXU_EXIT_DONE);
    EXPECT_EQ(run.out, "44.1.2.3\n");
}

// roxu as a whole: only remember and scan --remember ever store the panel's address.
TEST(RoxuSettings, OnlyRememberAndScanWriteThePanelsAddress) {
    // Shared by all the commands below, so a store by one of them would stay visible in the later
    // checks.
    World world;
    world.remembered = "127.0.42.5";
    {
        testing_support::AnsweringRobot robot({{"RoxuType", "7"}, {"Batt_Rest", "80"}});
        for (const auto& args :
             std::vector<std::vector<std::string>>{{"status"},
                                                   {"send", "stand"},
                                                   {"play", "L_PHUMAN.M_GREET.S_HI.stand"},
                                                   {"query", "Batt_Rest"},
                                                   {"raw", "SET:LED:ON"},
                                                   {"actions", "SIT"},
                                                   {"postures"},
                                                   {"remember"},
                                                   {"remember", "1.2.3.256"},
                                                   {"scan", "127.0.0.0/16"}}) {
            RunRoxuInProcess(args, world);
            EXPECT_TRUE(world.stored.empty()) << args.front();
        }
        EXPECT_FALSE(robot.Sent().empty()); // the online commands did run
    }
    // The robot is gone by now: without --check, remember stores an address without asking anyone.
    EXPECT_EQ(RunRoxuInProcess({"remember", "127.0.42.9"}, world).code, ROXU_EXIT_DONE);
    EXPECT_EQ(world.stored, std::vector<std::string>{"127.0.42.9"});
    ScriptedHosts net;
    net.Add("127.0.42.5", {Kind::Robot});
    EXPECT_EQ(RunRoxuInProcess({"scan", "127.0.42.0/24", "--remember"}, world).code,
              ROXU_EXIT_DONE);
    // The extra parentheses keep the comma between the two strings from splitting the macro's
    // arguments.
    EXPECT_EQ(world.stored, (std::vector<std::string>{"127.0.42.9", "127.0.42.5"}));
}
