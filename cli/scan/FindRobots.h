// roxu scan and roxu remember: finding robots on the local network, and the address that the
// panel offers at its next start.
#pragma once

#include "cli/Roxu.h"
#include "platform/NetworkInterfaces.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct ScanRequest {
    std::vector<std::string> networks; // as given; none: the interfaces' networks
    unsigned timeoutMs = 1000;
    bool json = false;
    bool remember = false;
    bool force = false;
};

// What scan and remember take from around them, so that a test can stand in for each.
struct ScanSurroundings {
    std::function<std::vector<plat::InterfaceNetwork>()> interfaces;
    std::function<std::optional<std::string>()> rememberedAddress;
    // Stores the text as the panel's remembered address; false when it could not.
    std::function<bool(const std::string& text)> storeAddress;
    std::function<void()> catchInterrupt;
    std::function<bool()> interrupted;
    // Whether err is a terminal, where a progress line may be redrawn.
    bool errorIsTerminal = false;
};

// What roxu's surroundings give scan and remember.
ScanSurroundings ScanSurroundingsOf(const RoxuSurroundings& around);

int RunScan(const ScanRequest& request, ResultSink& out, std::ostream& err,
            const ScanSurroundings& around);

// Without an address: prints the remembered one. With one: checks it as the address dialog
// does and stores it.
int RunRemember(const std::optional<std::string>& address, ResultSink& out, std::ostream& err,
                const ScanSurroundings& around);
