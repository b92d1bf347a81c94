// roxu serve: one link to the robot, and a page for any browser on the network.
#pragma once

#include "cli/Roxu.h"
#include "link/IpAddress4.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

class Troupe;

constexpr const char* SERVE_DEFAULT_LISTEN = "127.0.0.1:21080";

struct ServeOptions {
    std::string listen = SERVE_DEFAULT_LISTEN;
    bool open = false;        // open the page in the desktop's browser
    bool quiet = false;       // no line for each command sent
    bool singleDriver = true; // one page drives, the others watch and may ask
};

// Where the server listens, from --listen's A.B.C.D:PORT; false with error set otherwise.
bool ParseListenAddress(const std::string& text, std::string& host, unsigned short& port,
                        std::string& error);
// The addresses the page is reached at for a listening host: the host itself, or for
// 0.0.0.0 loopback and then the interfaces' addresses.
std::vector<std::string> PageAddresses(const std::string& host,
                                       const std::vector<std::string>& interfaces);
// The Host headers a browser sends for them, the default port left out as browsers do.
std::vector<std::string> PageHosts(const std::vector<std::string>& addresses, unsigned short port);
// --listen read and its address free to listen on, before the robot's link is opened.
bool CheckListenAddress(const std::string& text, std::string& error);

// What serve needs from around it: where its lines go, and the user's interrupt.
struct ServeSurroundings {
    std::function<bool(const std::string& line)> print; // false once nobody reads
    std::function<void()> catchInterrupt;
    std::function<bool()> interrupted;
};

// Serves the page on the open link until interrupted; a roxu exit status.
int RunServe(Troupe& robot, const ServeOptions& options, const ServeSurroundings& around,
             std::ostream& err);
