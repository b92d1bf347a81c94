// What every roxu command shares: its output, its messages, the address, the link.
#include "cli/CommandRun.h"

#include "link/AddressText.h"
#include "link/Commands.h"
#include "link/SendCommand.h"
#include "platform/DialogTemplate.h"
#include "res/Resource.h"
#include "robots/InterruptibleWait.h"

#include <algorithm>
#include <sstream>

namespace {

// The text of a wrong address, and where it came from ("-a TEXT", "ROXU_ADDRESS=TEXT").
std::string NotAnAddress(const std::string& source) {
    return source + ": not an address of the form A.B.C.D";
}

} // namespace

bool CommandRun::Print(const std::string& text) {
    if (!m_outputGone && !m_out.Write(text + "\n"))
        m_outputGone = true;
    return !m_outputGone;
}

void CommandRun::Error(const std::string& message) {
    std::istringstream lines(message);
    std::string line;
    while (std::getline(lines, line))
        m_err << ROXU_PROGRAM << ": " << line << '\n';
}

int CommandRun::Usage(const std::string& message) {
    Error(message);
    return ROXU_EXIT_USAGE;
}

void CommandRun::CatchInterrupt() {
    if (m_around.catchInterrupt)
        m_around.catchInterrupt();
}

bool CommandRun::Interrupted() const {
    return m_around.interrupted && m_around.interrupted();
}

bool CommandRun::Wait(unsigned ms) {
    return InterruptibleWait(ms, [this] { return Interrupted(); });
}

int CommandRun::ResolveAddress(const std::optional<std::string>& given, bool online) {
    if (given) {
        if (!ParseExactAddress(*given, address))
            return Usage(NotAnAddress("-a " + *given));
        return ROXU_EXIT_DONE;
    }
    if (!online)
        return ROXU_EXIT_DONE;
    if (const auto text = m_around.environment ? m_around.environment(ROXU_ADDRESS_VARIABLE)
                                               : std::optional<std::string>()) {
        if (!ParseExactAddress(*text, address))
            return Usage(NotAnAddress(std::string(ROXU_ADDRESS_VARIABLE) + "=" + *text));
        return ROXU_EXIT_DONE;
    }
    address = DEFAULT_ADDRESS;
    if (m_around.rememberedAddress) {
        if (const auto remembered = m_around.rememberedAddress())
            ParseAddress(remembered->c_str(), address);
    }
    return ROXU_EXIT_DONE;
}

int CommandRun::ResolveRobots(const std::vector<std::string>& given,
                              const std::optional<std::string>& troupeFile, bool online) {
    robots.clear();
    std::string error;
    if (!given.empty() && troupeFile)
        return Usage("-a and --troupe: give the robots one way or the other");
    if (!given.empty()) {
        for (const std::string& text : given) {
            if (!AddAddressList(text, "-a " + text, robots, error))
                return Usage(error);
        }
    } else if (troupeFile) {
        if (!ReadTroupeFile(*troupeFile, robots, error))
            return Usage(error);
    } else if (!online) {
        return ROXU_EXIT_DONE;
    } else if (const auto text = m_around.environment ? m_around.environment(ROXU_ADDRESS_VARIABLE)
                                                      : std::optional<std::string>()) {
        if (!AddAddressList(*text, std::string(ROXU_ADDRESS_VARIABLE) + "=" + *text, robots, error))
            return Usage(error);
    } else {
        if (const int code = ResolveAddress(std::nullopt, online); code != ROXU_EXIT_DONE)
            return code;
        robots.push_back({address, ""});
    }
    if (!CheckTroupe(robots, error))
        return Usage(error);
    address = robots.front().address;
    return ROXU_EXIT_DONE;
}

void CommandRun::OpenTroupe() {
    troupe = std::make_unique<Troupe>(robots);
    troupe->OpenAll();
}

bool CommandRun::TroupeComplete() {
    const std::vector<std::size_t> failed = troupe->NotOpened();
    if (failed.empty())
        return true;
    Error(FindStringResource(IDS_CONNECT_FAILED));
    for (std::size_t robot : failed)
        Error(troupe->Member(robot).Label() + ": " + troupe->OpenError(robot));
    Error("nothing was sent to any robot: every one must pass its model check first");
    return false;
}

int CommandRun::TroupeSendFailed(const std::vector<std::size_t>& failed) {
    Error(FindStringResource(IDS_SEND_FAILED));
    Error("the send failed on " + troupe->Labels(failed) + "; the walking stop to the others");
    std::vector<std::size_t> others;
    for (std::size_t robot : troupe->All()) {
        if (std::find(failed.begin(), failed.end(), robot) == failed.end())
            others.push_back(robot);
    }
    troupe->SendTogether(CMD_STOP_WALK, others);
    return ROXU_EXIT_NO_ANSWER;
}

bool CommandRun::SendCommandText(const std::string& text) {
    const bool sent = SendAndSettle(Link(), text.c_str());
    if (!sent)
        Error(FindStringResource(IDS_SEND_FAILED));
    return sent;
}

std::string CommandRun::AddressText() const {
    char text[ADDRESS_TEXT_SIZE];
    FormatAddress(address, text);
    return text;
}
