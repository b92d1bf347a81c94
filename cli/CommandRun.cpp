// What every roxu command shares: its output, its messages, the robots and their troupe.
#include "cli/CommandRun.h"

#include "cli/ProgressLine.h"
#include "link/Commands.h"
#include "link/Join.h"
#include "platform/DialogTemplate.h"
#include "res/Resource.h"
#include "robots/InterruptibleWait.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <sstream>

namespace {

// The text of a wrong address, and where it came from ("-a TEXT", "ROXU_ADDRESS=TEXT").
std::string NotAnAddress(const std::string& source) {
    return source + ": not an address of the form A.B.C.D";
}

} // namespace

// Gives the time in UTC with milliseconds: 0 becomes 1970-01-01T00:00:00.000Z.
std::string IsoTimeText(std::int64_t unixMs) {
    // Days to a civil date, by the proleptic Gregorian calendar's 400-year eras.
    constexpr std::int64_t MS_PER_DAY = 86400000;
    std::int64_t days = unixMs / MS_PER_DAY;
    std::int64_t ms = unixMs % MS_PER_DAY;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest. For -1 the day
    // goes from 0 to -1 and ms becomes 86399999, which is 1969-12-31T23:59:59.999Z.
    if (ms < 0) {
        ms += MS_PER_DAY;
        --days;
    }
    // Counts days from 1 March of year 0. With years that begin in March, the leap day is the last
    // of its year and shifts no other date.
    const std::int64_t z = days + 719468;
    // An era is 400 years, or 146097 days. The subtraction for a negative z makes the division
    // round down, so that doe stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and each five of them from there take 153 days. For 1 January
    // 1970 doy is 306, so mp is 10, day is 1 and month is 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March year before, so they add one to reach the calendar
    // year.
    const std::int64_t year = yoe + era * 400 + (month <= 2);
    char text[128]; // room for any year the numbers can hold
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day), static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

std::int64_t CommandRun::WallClockMs() const {
    // The functions in m_around may be unset; the time is then 0.
    return m_around.wallClockMs ? m_around.wallClockMs() : 0;
}

bool CommandRun::Print(const std::string& text) {
    // The first failed write is final: m_outputGone stays set, later calls write nothing, and the
    // false result tells the caller that its output has no reader.
    if (!m_outputGone && !m_out.Write(text + "\n"))
        m_outputGone = true;
    return !m_outputGone;
}

void CommandRun::Error(const std::string& message) {
    // Split so that each line of a longer message, such as a list of suggestions, gets the
    // program's name in front. An empty message prints nothing.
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

// Takes the first source there is: the given text, the environment variable, the remembered
// address, then the default. Wrong text in the first two ends in a usage error and does not fall
// through to the next. Given text is checked even when online is false.
int CommandRun::ResolveAddress(const std::optional<std::string>& given, bool online) {
    if (given) {
        if (!ParseExactAddress(*given, address))
            return Usage(NotAnAddress("-a " + *given));
        return ROXU_EXIT_DONE;
    }
    // Without a link no address is needed, so a bad environment variable does not stop such a
    // command; address stays as it was.
    if (!online)
        return ROXU_EXIT_DONE;
    if (const auto text = m_around.environment ? m_around.environment(ROXU_ADDRESS_VARIABLE)
                                               : std::optional<std::string>()) {
        if (!ParseExactAddress(*text, address))
            return Usage(NotAnAddress(std::string(ROXU_ADDRESS_VARIABLE) + "=" + *text));
        return ROXU_EXIT_DONE;
    }
    address = RememberedAddress().value_or(DEFAULT_ADDRESS);
    return ROXU_EXIT_DONE;
}

std::optional<IpAddress4> CommandRun::RememberedAddress() const {
    if (!m_around.rememberedAddress)
        return std::nullopt;
    const std::optional<std::string> text = m_around.rememberedAddress();
    IpAddress4 remembered{};
    // Text that does not parse counts as nothing remembered, and ResolveAddress then takes the
    // default.
    if (!text || !ParseAddress(text->c_str(), remembered))
        return std::nullopt;
    return remembered;
}

bool CommandRun::RememberAddress(const IpAddress4& chosen) {
    const std::string text = AddressText(chosen);
    // A missing storeAddress function is reported like a failed write.
    if (m_around.storeAddress && m_around.storeAddress(text))
        return true;
    Error(text + ": the panel's settings could not be written; nothing remembered");
    return false;
}

// Fills robots from -a, the troupe file or the environment, or with the single address that
// ResolveAddress finds. Any error ends with the usage status, after its message is printed.
int CommandRun::ResolveRobots(const std::vector<std::string>& given,
                              const std::optional<std::string>& troupeFile, bool online) {
    robots.clear();
    std::string error;
    if (!given.empty() && troupeFile)
        return Usage("-a and --troupe: give the robots one way or the other");
    std::vector<std::string> named;
    if (!given.empty()) {
        for (const std::string& text : given) {
            if (!AddAddressList(text, "-a " + text, robots, error, m_around.lookUpHost, &named))
                return Usage(error);
        }
    } else if (troupeFile) {
        if (!ReadTroupeFile(*troupeFile, robots, error))
            return Usage(error);
    } else if (!online) {
        // Leaves robots empty and address untouched, so a command run this way must not count on a
        // first robot.
        return ROXU_EXIT_DONE;
    } else if (const auto text = m_around.environment ? m_around.environment(ROXU_ADDRESS_VARIABLE)
                                                      : std::optional<std::string>()) {
        if (!AddAddressList(*text, std::string(ROXU_ADDRESS_VARIABLE) + "=" + *text, robots, error,
                            m_around.lookUpHost, &named))
            return Usage(error);
    } else {
        // The variable is known to be unset here, so this yields the remembered address or the
        // default.
        if (const int code = ResolveAddress(std::nullopt, online); code != ROXU_EXIT_DONE)
            return code;
        robots.push_back({address, ""});
    }
    if (!CheckTroupe(robots, error))
        return Usage(error);
    // Which address a name stood for goes to stderr, so that output stays the same.
    for (const std::string& line : named)
        m_err << "roxu: " << line << '\n';
    // The first robot also becomes address, which ConnectingText and TroupeComplete's callers'
    // single-robot paths share with ResolveAddress.
    address = robots.front().address;
    return ROXU_EXIT_DONE;
}

std::string CommandRun::ConnectingText(int attempt) const {
    const std::string heading =
        "connecting to " +
        (Several() ? std::to_string(robots.size()) + " robots" : AddressText(address)) +
        " (up to " + std::to_string((MODEL_CHECK_SILENT_MS + 999) / 1000) + " s)...";
    if (attempt <= 0)
        return heading;
    return heading + " attempt " + std::to_string(attempt) + " of " +
           std::to_string(MODEL_CHECK_ATTEMPTS);
}

void CommandRun::OpenTroupe(bool progress) {
    troupe = std::make_unique<Troupe>(robots);
    ProgressLine line(m_err, progress && m_around.errorIsTerminal && m_around.errorIsTerminal());
    line.Show(ConnectingText(0));
    // The robots open side by side: the count is the furthest any has got.
    std::mutex lock;
    int furthest = 0;
    // Calls may come from several robots at once, so the lock covers both furthest and the line.
    // It is held while the line is shown, or an older count could replace a newer one. The
    // function refers to locals and must not be called after OpenAll returns.
    troupe->OpenAll([&](std::size_t, const OpenStep& step) {
        const std::lock_guard<std::mutex> held(lock);
        // When one robot has reached attempt 2, another robot's attempt 1 or 2 changes nothing on
        // the line.
        if (step.attempt <= furthest)
            return;
        furthest = step.attempt;
        line.Show(ConnectingText(furthest));
    });
}

bool CommandRun::TroupeComplete() {
    // OpenTroupe must have run before this, since it creates troupe.
    const std::vector<std::size_t> failed = troupe->NotOpened();
    if (failed.empty())
        return true;
    // One robot is called by its address, as it was asked for; of several, each by its label.
    for (std::size_t robot : failed)
        Error((Several() ? troupe->Member(robot).Label()
                         : AddressText(troupe->Member(robot).address)) +
              ": " + troupe->OpenError(robot));
    if (Several())
        Error("nothing was sent to any robot: every one must pass its model check first");
    return false;
}

// Returns true only if no robot failed. Otherwise the robots that did get the text are sent the
// walking stop, so that part of the troupe does not walk on alone; the result is false however
// that second send goes.
bool CommandRun::SendToAll(const std::string& text) {
    const std::vector<std::size_t> failed = troupe->SendTogether(text, troupe->All());
    if (failed.empty())
        return true;
    Error(FindStringResource(IDS_SEND_FAILED));
    if (Several())
        Error("the send failed on " + troupe->Labels(failed) + "; the walking stop to the others");
    std::vector<std::size_t> others;
    for (std::size_t robot : troupe->All()) {
        if (std::find(failed.begin(), failed.end(), robot) == failed.end())
            others.push_back(robot);
    }
    troupe->SendTogether(CMD_STOP_WALK, others);
    return false;
}

// results is indexed by robot number and needs an entry for each member. A single robot's result
// is printed bare, without label or problem; several give one JSON array or one labelled line
// each.
bool CommandRun::PrintEach(const std::vector<RobotResult>& results, bool json, bool again) {
    if (!Several())
        return Print(json ? results.front().json.dump() : results.front().line);
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (std::size_t robot : troupe->All()) {
            const TroupeMember& member = troupe->Member(robot);
            const RobotResult& result = results[robot];
            nlohmann::ordered_json object = {{"address", AddressText(member.address)},
                                             {"label", member.Label()}};
            // The order matters: keys of the result replace address and label if they share a
            // name, and error is set last, so it wins over one in the result. It is null on
            // success, so the key is present in every object.
            object.update(result.json);
            object["error"] = result.problem.empty() ? nlohmann::ordered_json(nullptr)
                                                     : nlohmann::ordered_json(result.problem);
            list.push_back(object);
        }
        return Print(list.dump());
    }
    if (again && !Print("")) // a blank line between rounds
        return false;
    return Print(Join(troupe->All(), "\n", [&](std::size_t robot) {
        const RobotResult& result = results[robot];
        return troupe->Member(robot).Label() + ": " +
               (result.problem.empty() ? result.line : result.problem);
    }));
}

int CommandRun::NoRobotAnswered() {
    Error(Several() ? "no robot answered" : "the robot did not answer");
    return ROXU_EXIT_NO_ANSWER;
}
