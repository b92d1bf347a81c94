// roxu serve's run: the key, the listening addresses, the server and the link's thread, until
// the user ends it; then the robot stopped, the link closed and the pages told.
#include "cli/serve/ServeCommand.h"

#include "cli/serve/AccessGate.h"
#include "cli/serve/ProgramSite.h"
#include "cli/serve/ServeRobot.h"
#include "cli/serve/ServeSite.h"
#include "cli/serve/TerminalQrCode.h"
#include "cli/serve/WebServer.h"
#include "link/AddressText.h"
#include "platform/NetworkInterfaces.h"
#include "platform/OpenDocument.h"
#include "platform/Winsock.h"
#include "robots/SteadyClock.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// Runs the web server and the robot's link side by side until the user interrupts. RunServe parses
// the address, makes the key, works out the page addresses and the host names to accept, then
// builds robot, gate, site and server, each needing the ones before. Orders flow from the server
// through the site to the robot, and the robot's status flows back through a callback that
// broadcasts it. The closing order matters: link first, then server, then the browser's temporary
// folder.
constexpr const char* ANY_ADDRESS = "0.0.0.0";
constexpr const char* LOOPBACK_PREFIX = "127.";
constexpr const char* LOOPBACK_ADDRESS = "127.0.0.1";
constexpr unsigned short HTTP_DEFAULT_PORT = 80;
constexpr const char* SERVER_ORIGIN = "(server)";
constexpr const char* LAST_EVENT = R"({"bye":true})";
constexpr unsigned INTERRUPT_POLL_MS = 100;
constexpr const char* OPEN_FILE_NAME = "roxu-serve-open.html";

// Looks at the start of the text only, so it also works on an address with its port, as RunServe
// passes it.
bool Loopback(const std::string& address) {
    return address.rfind(LOOPBACK_PREFIX, 0) == 0;
}

// The browser gets a file of the user's own that forwards to the page, so that the key stays
// off every command line that others on the computer could read.
std::filesystem::path OpenInBrowser(const std::string& url, std::ostream& err) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The folder's name comes from a fresh key made for it alone, not from the key in the url.
    const fs::path dir =
        fs::temp_directory_path(ec) / ("roxu-serve-" + MakeAccessKey().substr(0, 16));
    // create_directory also returns false for a folder that exists already, so one made by
    // somebody else is not used.
    if (ec || !fs::create_directory(dir, ec)) {
        err << "serve --open: no folder for the page's link\n";
        return {};
    }
    fs::permissions(dir, fs::perms::owner_all, ec);
    const fs::path file = dir / OPEN_FILE_NAME;
    {
        // The inner block closes the file, so its text is written out before the browser is told
        // to open it.
        std::ofstream out(file);
        out << "<!doctype html><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" "
               "content=\"0;url="
            << url << "\"><title>roxu serve</title>\n";
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
    std::string why;
    if (!plat::OpenDocument(file.string(), why))
        err << "serve --open: " << why << '\n';
    // Returned even when the browser did not open, so that RunServe still removes the folder. An
    // empty path means that none was made.
    return dir;
}

} // namespace

// host and port are set only on success; otherwise error has the whole message, option included.
bool ParseListenAddress(const std::string& text, std::string& host, unsigned short& port,
                        std::string& error) {
    const auto colon = text.rfind(':');
    IpAddress4 address{};
    const std::string name = colon == std::string::npos ? text : text.substr(0, colon);
    if (colon == std::string::npos || !ParseExactAddress(name, address)) {
        error = "--listen " + text + ": not of the form A.B.C.D:PORT";
        return false;
    }
    const std::string digits = text.substr(colon + 1);
    unsigned long value = 0;
    // Five digits at most keep the sum far from overflowing, and a leading zero is refused, so
    // "080" is no port. "70000" passes here and fails the range test below.
    bool valid = !digits.empty() && digits.size() <= 5 && digits[0] != '0';
    for (char c : digits) {
        valid = valid && c >= '0' && c <= '9';
        if (valid)
            value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!valid || value == 0 || value > 65535) {
        error = "--listen " + text + ": the port must be a number from 1 to 65535";
        return false;
    }
    host = name;
    port = static_cast<unsigned short>(value);
    return true;
}

// The any-address is one to listen on, not one to open, so it is replaced by real ones. A loopback
// address found again among the interfaces is not listed twice.
std::vector<std::string> PageAddresses(const std::string& host,
                                       const std::vector<std::string>& interfaces) {
    if (host != ANY_ADDRESS)
        return {host};
    // Every interface: loopback first, then the addresses others reach this computer at.
    std::vector<std::string> addresses{LOOPBACK_ADDRESS};
    for (const std::string& a : interfaces) {
        if (std::find(addresses.begin(), addresses.end(), a) == addresses.end())
            addresses.push_back(a);
    }
    return addresses;
}

// For port 8080 each address gives one entry; for port 80 it gives two, with and without the port.
std::vector<std::string> PageHosts(const std::vector<std::string>& addresses, unsigned short port) {
    std::vector<std::string> hosts;
    for (const std::string& a : addresses) {
        hosts.push_back(a + ":" + std::to_string(port));
        // Browsers leave out the default port.
        if (port == HTTP_DEFAULT_PORT)
            hosts.push_back(a);
    }
    return hosts;
}

// True holds only for the moment of the call: the port may be taken before RunServe listens, which
// is why RunServe handles that failure itself.
bool CheckListenAddress(const std::string& text, std::string& error) {
    std::string host;
    unsigned short port = 0;
    if (!ParseListenAddress(text, host, port, error))
        return false;
    if (WebServer::CanListen(host, port, error))
        return true;
    // ParseListenAddress names the option in its own message; the one from CanListen still needs
    // the command's name.
    error = "serve: " + error;
    return false;
}

int RunServe(Troupe& troupe, const ServeOptions& options, const ServeSurroundings& around,
             std::ostream& err) {
    std::string host, error;
    unsigned short port = 0;
    if (!ParseListenAddress(options.listen, host, port, error)) {
        err << error << '\n';
        return ROXU_EXIT_USAGE;
    }
    const std::string key = MakeAccessKey();
    if (key.empty()) {
        err << "serve: the system's random source cannot be read\n";
        return ROXU_EXIT_NO_ANSWER;
    }
    std::vector<std::string> interfaces;
    if (host == ANY_ADDRESS) {
        for (const plat::InterfaceNetwork& n : plat::ListInterfaceNetworks())
            interfaces.push_back(
                AddressText(IpAddress4{{n.address[0], n.address[1], n.address[2], n.address[3]}}));
    }
    const std::vector<std::string> addresses = PageAddresses(host, interfaces);
    const std::vector<std::string> hosts = PageHosts(addresses, port);

    // Orders may be reported from another thread than this one; the lock keeps their lines whole.
    std::mutex printing;
    auto print = [&](const std::string& line) {
        std::lock_guard lock(printing);
        if (around.print)
            around.print(line);
    };

    // The robot is needed to build the site and the site to build the server, so the robot's
    // callback gets a pointer that is filled in later. It is set before either thread starts and
    // not changed afterwards; until then broadcasts are dropped.
    WebServer* server = nullptr;
    ServeRobot robot(
        troupe,
        [&server](const std::string& json) {
            if (server)
                server->Broadcast(json);
        },
        [&](const QueuedOrder& order, SendOutcome outcome, const std::string& result) {
            // Silences the orders only: the page addresses and the QR code are still printed.
            if (options.quiet)
                return;
            print((order.from.empty() ? SERVER_ORIGIN : order.from) + " " + order.order.text +
                  (outcome == SendOutcome::Sent      ? ""
                   : outcome == SendOutcome::Refused ? " (" + result + ")"
                                                     : " (not sent: the link is lost)"));
        });
    AccessGate gate(key, hosts);
    ProgramStore programs(ProgramStore::DefaultFolder());
    ServeSite site(gate, robot, SteadyClockMs, &programs, options.singleDriver);
    WebLimits limits;
    limits.bodyBytes = PROGRAM_BODY_MAX_BYTES; // a saved program is the largest body
    WebServer web(site, limits);
    // Comes before any address is printed, so no link is shown for a port that could not be had.
    if (!web.Listen(host, port, error)) {
        err << "serve: " << error << '\n';
        return ROXU_EXIT_USAGE;
    }
    server = &web;

    std::string firstUrl, remoteUrl;
    for (const std::string& a : addresses) {
        const std::string h = a + ":" + std::to_string(port);
        // Browsers do not send what follows the # to the server, so the key is not part of the
        // page request.
        const std::string url = "http://" + h + "/#key=" + key;
        print(url);
        // When listening everywhere the first url is the loopback one, for the browser on this
        // computer. The QR code is for another device, so it takes the first address that is not
        // loopback and is left out when there is none.
        if (firstUrl.empty())
            firstUrl = url;
        if (remoteUrl.empty() && !Loopback(h))
            remoteUrl = url;
    }
    if (!remoteUrl.empty())
        print(TerminalQrCode(remoteUrl));

    if (around.catchInterrupt)
        around.catchInterrupt();
    web.Start();
    std::thread linkThread([&robot] { robot.Run(); });
    std::filesystem::path opened;
    if (options.open && !firstUrl.empty())
        opened = OpenInBrowser(firstUrl, err);
    // Without an interrupted function this loop does not end. An interrupt is noticed within about
    // INTERRUPT_POLL_MS.
    while (!(around.interrupted && around.interrupted()))
        plat::Sleep(INTERRUPT_POLL_MS);
    // Quit has to come before the join, which waits for Run to return. The server is finished only
    // after that, so what the robot broadcasts while it closes still finds a running server, and
    // the bye is sent last.
    robot.Quit();
    linkThread.join();
    web.Finish(LAST_EVENT);
    if (!opened.empty()) {
        // A folder that cannot be removed does not change the exit code.
        std::error_code ec;
        std::filesystem::remove_all(opened, ec);
    }
    return ROXU_EXIT_DONE;
}
