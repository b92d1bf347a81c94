// The roxu module for Python: the robots through the same core that roxu, drive and serve run
// on. Every wait on a robot runs without the interpreter's lock and one call at a time on a
// robot's links; a Ctrl-C that arrives meanwhile stops a walking robot before it is raised.
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueView.h"
#include "link/AddressText.h"
#include "link/RobotLink.h"
#include "link/RobotVocabulary.h"
#include "link/TextLength.h"
#include "platform/DataExchange.h"
#include "platform/NetworkInterfaces.h"
#include "platform/ProfileStore.h"
#include "python/RobotGroup.h"
#include "python/RobotScan.h"
#include "robots/DialogAddress.h"
#include "robots/FindRobots.h"
#include "robots/RobotSession.h"
#include "robots/Routine.h"
#include "robots/ScanNetwork.h"
#include "robots/StatusSample.h"
#include "robots/TroupeList.h"
#include "robots/Vocabulary.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// The package's own module that holds the exception classes.
constexpr const char* ERRORS_MODULE = "roxu._errors";
// Python callers give and receive seconds while the core counts milliseconds, so both directions
// go through this factor: a timeout of 2.5 becomes 2500 ms, and a reading at 1500 ms becomes 1.5.
constexpr double MS_PER_SECOND = 1000.0;
// The walk group's names, as walk() takes them: the six walks and the two turns.
constexpr const char* WALK_NAMES_TEXT = "fwd, bwd, fl, fr, bl, br, left, right";

// Raises a failure as its exception class, with what each class carries.
void Raise(const RoxuFailure& failure) {
    // Indexed by the number of the FailureKind, so the names must stand in the enum's order:
    // LinkLost is 5 and picks the sixth name. A kind added or moved in the enum needs the same
    // change here, or a failure is raised as another class.
    static const char* const CLASSES[] = {
        "ConnectionRefused", "NoAnswer", "NotAVmb7", "WrongPosture",
        "RoutineError",      "LinkLost", "Closed"};
    // Imported on each failure rather than kept in a static, so no Python object is held by C++
    // past the interpreter's end. The interpreter's lock must be held from here on.
    py::module_ errors = py::module_::import(ERRORS_MODULE);
    py::object type = errors.attr(CLASSES[static_cast<int>(failure.kind)]);
    py::object error = type(failure.message);
    // Set for every class, with None in place of an empty address, so a handler can read
    // error.address without asking first which kind it caught.
    error.attr("address") =
        failure.address.empty() ? py::object(py::none()) : py::object(py::str(failure.address));
    switch (failure.kind) {
    case FailureKind::NotAVmb7:
        error.attr("model") = failure.model;
        break;
    case FailureKind::WrongPosture:
        error.attr("postures") = failure.postures;
        break;
    default:
        break;
    }
    // A routine's errors, and the step a run stopped at.
    if (failure.kind == FailureKind::RoutineError || !failure.lines.empty())
        error.attr("errors") = failure.lines;
    // PyErr_SetObject takes references of its own, so type and error may go out of scope here. It
    // only sets the pending error; nothing is thrown as C++ from this function on the normal path.
    PyErr_SetObject(type.ptr(), error.ptr());
}

// After a call: a Ctrl-C that came meanwhile stops a walking robot, then it is raised.
void RaiseInterrupt(RobotGroup& group) {
    // Needs the interpreter's lock. It returns 0 when no signal handler raised, and also on a
    // thread other than Python's main one, where handlers do not run; a Ctrl-C is therefore picked
    // up by calls made from the main thread.
    if (PyErr_CheckSignals() == 0)
        return;
    {
        // The Python error is already pending here and stays with this thread while the lock is
        // away. The inner block ends before the throw because error_already_set fetches that error
        // and needs the interpreter's lock back.
        py::gil_scoped_release release;
        auto lock = group.Lock();
        group.StopIfWalking();
    }
    throw py::error_already_set();
}

// Runs work on the group's links without the interpreter's lock, one call at a time.
template <typename Work> auto OnLinks(RobotGroup& group, Work&& work) {
    using Result = std::invoke_result_t<Work>;
    // The order is fixed: first let go of the interpreter's lock, then wait for the group's. Run
    // holds the group's lock while its callbacks take the interpreter's, so a thread that waited
    // for the group with the interpreter's lock in hand would deadlock with it. work must not
    // touch Python objects, as it runs without that lock.
    try {
        // The two branches differ only in keeping a result: std::optional<void> does not exist, so
        // work that returns nothing needs its own path.
        if constexpr (std::is_void_v<Result>) {
            {
                py::gil_scoped_release release;
                auto lock = group.Lock();
                work();
            }
            RaiseInterrupt(group);
        } else {
            // The optional carries the value out of the inner block, so that both locks are
            // released before signals are checked, and it spares Result a default constructor.
            std::optional<Result> result;
            {
                py::gil_scoped_release release;
                auto lock = group.Lock();
                result.emplace(work());
            }
            RaiseInterrupt(group);
            // The move is written out because *result is not a plain local name, so returning it
            // without std::move would copy, for example, a whole vector of samples.
            return std::move(*result);
        }
    } catch (const RoxuFailure&) {
        // By now unwinding has released the group's lock and taken the interpreter's back. A
        // pending Ctrl-C wins over the failure: RaiseInterrupt then throws and the rethrow below
        // is not reached. That exception is no RoxuFailure, so one thrown inside the try passes
        // this handler by.
        RaiseInterrupt(group);
        throw;
    }
}

// Turns a bad address into a ValueError before a link is opened. This is the strict reading,
// unlike the one Remember uses for the address the panel keeps.
IpAddress4 AddressOf(const std::string& text) {
    IpAddress4 address{};
    if (!ParseExactAddress(text, address))
        throw py::value_error(text + ": not an IPv4 address of the form A.B.C.D");
    return address;
}

// Looks a command up or raises a ValueError that lists the valid names. Callers use it before they
// send, so a misspelt name costs no traffic to the robots.
const NamedCommand& Named(const std::string& name) {
    const NamedCommand* command = FindNamedCommand(name);
    if (!command)
        throw py::value_error(name + ": no such command; the commands: " + CommandNames());
    return *command;
}

// Gives the posture's number; FindPosture's negative result for an unknown name becomes a
// ValueError here, so callers can use the number as an index without a check of their own.
int PostureOf(const std::string& name) {
    const int posture = FindPosture(name);
    if (posture < 0)
        throw py::value_error(UnknownPostureText(name));
    return posture;
}

// A missing time stays missing and reaches Python as None, so it cannot be mistaken for the time
// 0.0.
std::optional<double> Seconds(const std::optional<std::uint64_t>& ms) {
    if (!ms)
        return std::nullopt;
    return static_cast<double>(*ms) / MS_PER_SECOND;
}

// A status as the module hands it out: the sample and the robot it came from.
struct Status {
    // One robot's six values; the sample itself does not say whose they are, which is why the
    // address travels beside it.
    StatusSample sample;
    std::string address;
};

// The value names of a status, in the order roxu status prints them.
struct StatusField {
    const char* name;
    // A pointer to member, so a loop over the table can pick the matching value out of any sample
    // with .* instead of naming all six fields.
    StatusValue StatusSample::*value;
};
// The names are also the keys of answered_at, and a Python dict keeps the order of insertion, so
// the order here is the order a caller sees when iterating it.
constexpr StatusField STATUS_FIELDS[] = {
    {"battery", &StatusSample::battery},   {"busy", &StatusSample::busy},
    {"ball", &StatusSample::ball},         {"bone", &StatusSample::bone},
    {"distance", &StatusSample::distance}, {"cliff", &StatusSample::cliff},
};

// Every key is present whatever the robot answered; a value without a time maps to None, so
// callers can index by name without testing for the key.
py::dict AnsweredAt(const Status& status) {
    py::dict times;
    for (const StatusField& field : STATUS_FIELDS)
        times[field.name] = Seconds((status.sample.*field.value).answeredAtMs);
    return times;
}

// The status in a notebook: the battery as a bar, each flag and distance beside it.
std::string StatusHtml(const Status& status) {
    const StatusSample& s = status.sample;
    const std::optional<int> battery = s.battery.Number();
    // The width has to be a percentage whatever the robot reports: 130 draws as 100 and -5 as 0.
    // No answer also draws an empty bar, and the text from BatteryText beside it is formed from
    // the unclamped value. Below 20 the bar is red, so 19 is red and 20 is green.
    const int percent = battery ? std::clamp(*battery, 0, 100) : 0;
    std::string html = "<div class=\"roxu-status\" style=\"font-family:sans-serif\">";
    html += "<b>" + status.address + "</b> ";
    html += "<span title=\"battery\" style=\"display:inline-block;width:100px;height:0.8em;"
            "border:1px solid #666;vertical-align:middle\"><span style=\"display:block;height:"
            "100%;width:" +
            std::to_string(percent) + "%;background:" + (percent < 20 ? "#c33" : "#3a3") +
            "\"></span></span> " + BatteryText(s.battery, STATUS_WORDS_SCREEN);
    // The texts come from the same helpers and word set as the battery's, so a value without an
    // answer gets its wording there and needs no case of its own here.
    const struct {
        const char* label;
        std::string text;
    } cells[] = {
        {"busy", BusyText(s.busy, STATUS_WORDS_SCREEN)},
        {"ball", SeenText(s.ball, STATUS_WORDS_SCREEN)},
        {"bone", SeenText(s.bone, STATUS_WORDS_SCREEN)},
        {"distance", DistanceText(s.distance, STATUS_WORDS_SCREEN)},
        {"cliff", DistanceText(s.cliff, STATUS_WORDS_SCREEN)},
    };
    for (const auto& cell : cells)
        html += " &middot; " + std::string(cell.label) + " <b>" + cell.text + "</b>";
    return html + "</div>";
}

// What the module calls a routine given as text.
constexpr const char* ROUTINE_TEXT_NAME = "routine";

// The connect bound of timeout seconds, or 0 (the system's) for None.
unsigned ConnectTimeoutMs(const std::optional<double>& timeout) {
    // 0 is the core's value for no bound of its own, which is why a timeout of 0 from Python is
    // refused below instead of being passed on with that meaning.
    if (!timeout)
        return 0;
    // Written as !(x > 0) rather than x <= 0 so that NaN is refused too, since every comparison
    // with NaN is false. The upper limit also keeps the conversion to unsigned within range.
    if (!(*timeout > 0) || *timeout * MS_PER_SECOND > ROUTINE_MAX_MS)
        throw py::value_error("timeout: more than 0 seconds and at most an hour, or None");
    // The cast drops the fraction, so 0.0004 seconds would become 0 and mean the system's bound;
    // the least result is therefore 1 ms.
    return std::max(1u, static_cast<unsigned>(*timeout * MS_PER_SECOND));
}

// The robots behind a Robot or a Troupe, and every call the two share.
class Robots {
public:
    // The timeout is checked before any link is opened. Opening may take long, so it runs without
    // the interpreter's lock; when RobotGroup throws, unwinding takes the lock back before the
    // failure is turned into a Python exception. As construction then failed, the destructor below
    // does not run.
    Robots(std::vector<TroupeMember> members, const std::optional<double>& timeout) {
        const unsigned connectTimeoutMs = ConnectTimeoutMs(timeout);
        py::gil_scoped_release release;
        m_group = std::make_unique<RobotGroup>(std::move(members), connectTimeoutMs);
    }
    virtual ~Robots() {
        // The interpreter's lock goes first, as in OnLinks, since another thread may be in a
        // routine whose callbacks need it. Locals are destroyed in reverse, so the group's lock is
        // released before the interpreter's is taken back, and the group itself is destroyed only
        // after this body.
        if (m_group) {
            py::gil_scoped_release release;
            auto lock = m_group->Lock();
            m_group->Leave();
        }
    }
    Robots(const Robots&) = delete;
    Robots& operator=(const Robots&) = delete;

    // Single commands pass through here, whichever method they start from, and so get the same
    // locking and the same treatment of Ctrl-C. The call returns once the command is handed to the
    // session, and failures arrive as RoxuFailure.
    void Send(const SessionCommand& command) {
        OnLinks(*m_group, [&] { m_group->Send(command); });
    }
    // Used by the methods that stand for one fixed command. Their names must exist in the command
    // list, or the method would raise ValueError at every call.
    void SendNamed(const std::string& name) { Send(CommandOf(Named(name))); }

    void Walk(const std::string& direction) {
        const NamedCommand* command = FindNamedCommand(direction);
        // Finding the name is not enough: a known command that does not walk must be refused too,
        // or walk() would become a second way to send any command.
        if (!command || !command->Walks())
            throw py::value_error(direction +
                                  ": no such direction; the directions: " + WALK_NAMES_TEXT);
        Send(CommandOf(*command));
    }

    void Look(const std::string& direction) {
        // Putting LOOK_WORD and a space in front limits the search to head directions: the caller
        // writes 'up', and the name of an unrelated command does not match as a direction.
        const NamedCommand* command = FindNamedCommand(std::string(LOOK_WORD) + " " + direction);
        if (!command)
            throw py::value_error(direction +
                                  ": no such direction; the directions: " + LookDirections());
        Send(CommandOf(*command));
    }

    void Play(const std::string& action) {
        // Only the name is checked here, so an unknown action is a ValueError. Whether the action
        // may start from the present posture is the session's to decide when the command is sent,
        // and that refusal is a WrongPosture.
        if (RowsNamed(action).empty())
            throw py::value_error(NoSuchActionText(action));
        Send(PlayCommandOf(action));
    }

    // Every name checked before the first goes out; then in order, one call on the link.
    void SendNames(const std::vector<std::string>& names) {
        // Collecting all commands first is what makes a bad name harmless: with 'stand', 'lok up',
        // 'fwd' the second raises ValueError while nothing has been sent yet.
        std::vector<SessionCommand> commands;
        for (const std::string& name : names)
            commands.push_back(CommandOf(Named(name)));
        // The lock is held over the whole loop, so no other thread's command lands between two of
        // these. If one fails, those before it have gone out and those after it do not. A Ctrl-C
        // is looked at after the last one, not between them.
        OnLinks(*m_group, [&] {
            for (const SessionCommand& command : commands)
                m_group->Send(command);
        });
    }

    std::vector<Status> Statuses() {
        // One sample per robot in the troupe's order, which is what lets the loop below pair
        // sample i with member i.
        const std::vector<StatusSample> samples =
            OnLinks(*m_group, [&] { return m_group->Status(); });
        std::vector<Status> statuses;
        for (std::size_t i = 0; i < samples.size(); ++i)
            statuses.push_back({samples[i], AddressText(m_group->Robots().Member(i).address)});
        return statuses;
    }

    std::vector<std::optional<int>> Queries(const std::string& variable) {
        // An empty text means the name's length is acceptable. The check comes first so that a bad
        // name is the caller's ValueError rather than a None that looks like a robot not
        // answering.
        const std::string problem = TextLengthProblem(
            variable, "the variable's name", static_cast<std::size_t>(QUERY_NAME_MAX_LENGTH));
        if (!problem.empty())
            throw py::value_error(problem);
        return OnLinks(*m_group, [&] { return m_group->Query(variable); });
    }

    std::optional<std::string> Posture() {
        // A negative number means the posture is not known and becomes None; GetPostureName must
        // not be called with it.
        const int posture = OnLinks(*m_group, [&] { return m_group->KnownPosture(); });
        if (posture < 0)
            return std::nullopt;
        return std::string(GetPostureName(posture));
    }

    void AssumePosture(const std::string& name) {
        // Translated before the group's lock is asked for, so a misspelt posture raises at once,
        // even while another thread's routine holds the links.
        const int posture = PostureOf(name);
        OnLinks(*m_group, [&] { m_group->AssumePosture(posture); });
    }

    bool Walking() {
        return OnLinks(*m_group, [&] { return m_group->Walking(); });
    }

    void Reconnect() {
        OnLinks(*m_group, [&] { m_group->Reconnect(); });
    }

    void Close() {
        OnLinks(*m_group, [&] { m_group->Leave(); });
    }

    // A routine's text, or the path of its file; checked whole from where the robots are known
    // to be, then played. trace, when given, is called with each line of results.
    void Run(const py::object& routine, const py::object& trace) {
        // Taken with the interpreter's lock held, as is all the work on routine up to the check;
        // the part further down that runs without it uses only the C++ copies.
        py::module_ os = py::module_::import("os");
        // A string is a path only if it has no line break and names an existing file; otherwise it
        // is the routine itself. A one-line routine therefore works as text, and a mistyped path
        // is read as a routine and fails its check. Anything that is not a string counts as a
        // path.
        const bool isText = py::isinstance<py::str>(routine) &&
                            (routine.cast<std::string>().find('\n') != std::string::npos ||
                             !os.attr("path").attr("isfile")(routine).cast<bool>());
        // fspath accepts path objects as well as strings and raises TypeError for other types. The
        // name also heads each error line, so RoutineLines below must be given the same one to
        // split them.
        const std::string name =
            isText ? ROUTINE_TEXT_NAME : os.attr("fspath")(routine).cast<std::string>();
        // -1 when the posture is not known. It is fetched in a locked call of its own, which ends
        // before the text is read, so the links are free for other threads during the check.
        const int from = OnLinks(*m_group, [&] { return m_group->KnownPosture(); });
        std::vector<RoutineStep> steps;
        std::string error;
        const bool checked =
            isText ? ParseRoutine(routine.cast<std::string>(), name, from, steps, error)
                   : ReadRoutine(name, from, steps, error);
        // Only for a routine that passed the first check, since the assignment would otherwise
        // overwrite its errors. One robot alone needs no check of conditions across a troupe.
        if (checked && m_group->Robots().Size() > 1)
            error = TroupeConditionErrors(steps, name);
        // Two ways to fail: the parser says no, or the troupe check leaves a text although the
        // parser said yes. Nothing has been sent to a robot at this point.
        if (!checked || !error.empty()) {
            // The address stays empty, as no robot is at fault, and shows as None in Python. The
            // message holds the full text, while lines carries the same errors as (line, why)
            // pairs.
            RoxuFailure failure;
            failure.kind = FailureKind::RoutineError;
            failure.message = error;
            failure.lines = RoutineLines(error, name);
            throw failure;
        }

        // A Ctrl-C, or an exception of trace, ends the run at the next step and is raised
        // once the walks are stopped.
        std::optional<py::error_already_set> raised;
        // Called from inside the run without the interpreter's lock, so it takes it. An error that
        // is found moves from Python's indicator into raised, and from then on each call returns
        // true without looking at signals again.
        const auto interrupted = [&raised] {
            py::gil_scoped_acquire gil;
            if (!raised && PyErr_CheckSignals() != 0)
                raised.emplace();
            return raised.has_value();
        };
        // The test for None compares a pointer and needs no interpreter lock, so a run without
        // trace does not compete for it on every line. The result says whether the run should go
        // on.
        const auto print = [&raised, &trace](const std::string& line) {
            if (trace.is_none())
                return true;
            py::gil_scoped_acquire gil;
            try {
                trace(line);
                return true;
            } catch (py::error_already_set& e) {
                // The exception is kept and reported as false instead of being thrown through the
                // core, so that the run can end in its own way and stop the walks first.
                raised.emplace(std::move(e));
                return false;
            }
        };
        // Written out instead of using OnLinks because an exception held in raised must win over
        // the run's own failure. The group's lock is held for the whole routine, so calls from
        // other threads wait until it has ended; trace must not call back into the same robot, as
        // the lock is not recursive.
        try {
            py::gil_scoped_release release;
            auto lock = m_group->Lock();
            m_group->Run(steps, name, interrupted, print);
        } catch (const RoxuFailure&) {
            // A run cut short by Ctrl-C or by trace may also surface as a failed step. The cause
            // is what the caller needs to see, so the kept exception replaces the failure.
            if (raised)
                throw std::move(*raised);
            throw;
        }
        // The same exception when the run ended without throwing. It is thrown only here, after
        // the inner block has taken the interpreter's lock back and released the group's.
        if (raised)
            throw std::move(*raised);
        // Catches a Ctrl-C that came after the run last asked; without it the signal would wait
        // for Python's own next look, with a walk possibly still going.
        RaiseInterrupt(*m_group);
    }

protected:
    // Set by the constructor and not replaced or reset afterwards, so the methods use it
    // unchecked. close() shuts the links but leaves the group in place.
    std::unique_ptr<RobotGroup> m_group;
};

// One robot: a troupe of one.
class Robot final : public Robots {
public:
    Robot(const std::string& address, const std::optional<double>& timeout)
        : Robots({{AddressOf(address), ""}}, timeout) {}

    // Reads the list of members and not the link, so it takes no lock and answers at once even
    // during a long routine.
    std::string Address() const { return AddressText(m_group->Robots().Member(0).address); }
    // front() is valid because the constructor gives the group exactly one member, and the group
    // returns one sample for each.
    Status TakeStatus() { return Statuses().front(); }
    std::optional<int> Query(const std::string& variable) { return Queries(variable).front(); }
};

// A robot of a troupe as given: "A.B.C.D", "A.B.C.D name" or (address, name).
std::string TroupeLine(const py::handle& robot) {
    if (py::isinstance<py::str>(robot))
        return robot.cast<std::string>();
    const auto pair = robot.cast<std::pair<std::string, std::string>>();
    return pair.first + " " + pair.second;
}

std::vector<TroupeMember> TroupeMembers(const py::iterable& robots) {
    std::string text;
    for (const py::handle& robot : robots) {
        const std::string line = TroupeLine(robot);
        // A line break inside an item would turn it into two lines, adding a robot nobody listed
        // and shifting the line numbers of all later errors.
        if (line.find('\n') != std::string::npos)
            throw py::value_error(line + ": one robot a line");
        text += line + "\n";
    }
    std::vector<TroupeMember> members;
    std::string error;
    if (!ParseTroupeText(text, "troupe", members, error) || !CheckTroupe(members, error))
        throw py::value_error(error);
    // Reached with an empty list, whose text has no lines to object to. The code relies on a first
    // member, so a group of none must not be made.
    if (members.empty())
        throw py::value_error("a troupe needs at least one robot");
    return members;
}

// Several robots in lockstep: each command to all together, each question side by side.
class TroupeOfRobots final : public Robots {
public:
    TroupeOfRobots(const py::iterable& robots, const std::optional<double>& timeout)
        : Robots(TroupeMembers(robots), timeout) {}

    static std::unique_ptr<TroupeOfRobots> FromFile(const std::string& path,
                                                    const std::optional<double>& timeout) {
        std::vector<TroupeMember> members;
        std::string error;
        if (!ReadTroupeFile(path, members, error) || !CheckTroupe(members, error))
            throw py::value_error(error);
        // Plain new, because the constructor from members is private and std::make_unique could
        // not reach it. The unique_ptr passes ownership on to the Python object.
        return std::unique_ptr<TroupeOfRobots>(new TroupeOfRobots(std::move(members), timeout));
    }

    std::size_t Size() const { return m_group->Robots().Size(); }
    std::vector<std::string> Addresses() const {
        std::vector<std::string> addresses;
        for (std::size_t i = 0; i < Size(); ++i)
            addresses.push_back(AddressText(m_group->Robots().Member(i).address));
        return addresses;
    }
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (std::size_t i = 0; i < Size(); ++i)
            labels.push_back(m_group->Robots().Member(i).Label());
        return labels;
    }

private:
    TroupeOfRobots(std::vector<TroupeMember> members, const std::optional<double>& timeout)
        : Robots(std::move(members), timeout) {}
};

// The catalogue's actions as roxu actions lists them: (name, start, end), each posture's in
// the panel's list order; search keeps the names that hold it, in any case.
std::vector<std::tuple<std::string, std::string, std::string>>
Actions(const std::optional<std::string>& posture, const std::optional<std::string>& search) {
    std::vector<int> postures;
    if (posture) {
        // One posture when it is given, otherwise all in catalogue order; the loops below then
        // treat both cases alike.
        postures.push_back(PostureOf(*posture));
    } else {
        for (int p = 0; p < POSTURE_COUNT; ++p)
            postures.push_back(p);
    }
    const auto lower = [](std::string text) {
        // The cast to unsigned char matters: std::tolower is undefined for negative values, which
        // a plain char holds for bytes above 127 where char is signed.
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string wanted = search ? lower(*search) : "";
    std::vector<std::tuple<std::string, std::string, std::string>> actions;
    for (int p : postures) {
        for (int index : DistinctActionsInListOrder(p)) {
            const ActionEntry& row = GetAction(index);
            // An empty search, given or left out, keeps every action. Both sides are in lower
            // case, so 'Bow' finds a name that holds 'bow' or 'BOW', while the list returned keeps
            // the catalogue's spelling.
            if (!wanted.empty() && lower(row.name).find(wanted) == std::string::npos)
                continue;
            actions.emplace_back(row.name, GetPostureName(row.fromPosture),
                                 GetPostureName(row.toPosture));
        }
    }
    return actions;
}

// The networks a scan probes, as roxu scan chooses them; a ValueError for what cannot be
// scanned.
std::vector<ScanNetwork> ScanNetworks(const std::vector<std::string>& named, bool force) {
    ScanChoice choice = ChooseScanNetworks(named, plat::ListInterfaceNetworks(), force);
    switch (choice.problem) {
    case ScanChoiceProblem::None:
        // A member of a local is not moved on return by itself, so std::move avoids a copy of the
        // list.
        return std::move(choice.networks);
    case ScanChoiceProblem::NoInterface:
        throw py::value_error("no network to scan: no interface is up with an IPv4 address "
                              "other than loopback; name one, as in: scan('192.168.1.0/24')");
    case ScanChoiceProblem::Unreadable:
        throw py::value_error(choice.why);
    case ScanChoiceProblem::NotLocal:
        throw py::value_error(choice.why + ": not a local network (scan takes loopback, the "
                                           "private and link-local ranges and this machine's "
                                           "own networks)");
    // Both cases leave the switch for the one message below, which is about the number of
    // addresses; force chooses the limit it names and its ending.
    case ScanChoiceProblem::TooMany:
    case ScanChoiceProblem::WantsForce:
        break;
    }
    throw py::value_error(std::to_string(choice.count) + " addresses: more than " +
                          std::to_string(force ? SCAN_MAX_FORCED_ADDRESSES : SCAN_MAX_ADDRESSES) +
                          (force ? " are never scanned" : " want force=True"));
}

// How long one wait for the scan's next robot lasts before a Ctrl-C is looked at.
constexpr unsigned SCAN_WAIT_SLICE_MS = 50;

// A scan under way, iterated: each host that answered the model check as (address, model,
// battery), as soon as its probe ends. A Ctrl-C while waiting ends the probe with every socket
// closed before it is raised; so do close() and letting go of the object.
class Scanning {
public:
    Scanning(const std::vector<std::string>& named, double timeout, bool force) {
        if (!(timeout > 0) || timeout * MS_PER_SECOND > ROUTINE_MAX_MS)
            throw py::value_error("timeout: more than 0 seconds and at most an hour");
        // The networks are chosen before RobotScan is constructed, and its constructor starts the
        // thread. A ValueError from the choice therefore leaves no thread behind. The cast cuts to
        // whole milliseconds: 0.25 seconds gives 250.
        m_scan = std::make_unique<RobotScan>(ScanNetworks(named, force),
                                             static_cast<unsigned>(timeout * MS_PER_SECOND));
    }

    std::tuple<std::string, int, std::optional<int>> Next() {
        // Each pass waits at most one slice without the interpreter's lock, so other Python
        // threads run and a Ctrl-C is noticed within about 50 ms. A finding is returned at once,
        // ahead of the signal check.
        for (;;) {
            ProbeFinding finding{};
            RobotScan::Next next;
            {
                py::gil_scoped_release release;
                next = m_scan->Take(SCAN_WAIT_SLICE_MS, finding);
            }
            if (next == RobotScan::Next::Found)
                return {AddressText(finding.address), finding.model, finding.battery};
            // Take reports the end only once the queue is empty, so no finding is lost to it. The
            // ended state stays, so a further next() gives the same StopIteration or the same
            // error again.
            if (next == RobotScan::Next::Ended) {
                const std::string error = m_scan->Error();
                if (!error.empty())
                    throw std::runtime_error(error);
                throw py::stop_iteration();
            }
            if (PyErr_CheckSignals() != 0) {
                // Constructing this takes the pending error out of Python before Close releases
                // the interpreter's lock and waits for the thread; it is thrown only once the
                // probe is over.
                py::error_already_set raised;
                Close();
                throw raised;
            }
        }
    }

    void Close() {
        // Stop joins the probe's thread, which can take a while, and other Python threads should
        // run meanwhile. A second close() is harmless, as Stop joins only a thread that is still
        // joinable.
        py::gil_scoped_release release;
        m_scan->Stop();
    }

private:
    // Destroying it stops and joins the thread. That may happen with the interpreter's lock held,
    // which cannot deadlock because the probe's callbacks only read a flag and fill a queue.
    std::unique_ptr<RobotScan> m_scan;
};

// The address the panel offers at its next start, shown or set as roxu remember does: read
// leniently as the panel reads it, and checked as the address dialog checks its boxes.
std::optional<std::string> Remember(const std::optional<std::string>& address) {
    static const char* const BOXES[] = {"first", "second", "third", "fourth"};
    if (!address) {
        const std::optional<std::string> text =
            plat::ReadProfileText(SETTINGS_REGISTRY_KEY, PANEL_APPLICATION_NAME, SETTINGS_SECTION,
                                  SETTINGS_ADDRESS_ENTRY);
        IpAddress4 remembered{};
        // An entry that is missing and one that cannot be read as an address both give None, so an
        // unreadable setting is no error for the caller.
        if (!text || !ParseAddress(text->c_str(), remembered))
            return std::nullopt;
        return AddressText(remembered);
    }
    IpAddress4 read{};
    int box = 0;
    // On failure box says which of the four numbers was refused, counted from 0, so 2 is reported
    // as the third.
    if (!ReadDialogAddress(*address, read, box))
        throw py::value_error(*address + ": the " + BOXES[box] + " number: " + BYTE_FIELD_PROMPT);
    // The address is written in its normal form and not as typed, and the same text is returned,
    // so the caller sees exactly what was kept.
    const std::string text = AddressText(read);
    if (!plat::WriteProfileText(SETTINGS_REGISTRY_KEY, PANEL_APPLICATION_NAME, SETTINGS_SECTION,
                                SETTINGS_ADDRESS_ENTRY, text.c_str()))
        throw std::runtime_error(text + ": the panel's settings could not be written");
    return text;
}

std::vector<std::string> Postures() {
    std::vector<std::string> names;
    for (int p = 0; p < POSTURE_COUNT; ++p)
        names.push_back(GetPostureName(p));
    return names;
}

std::vector<std::string> Closest(const std::string& name, const std::optional<std::string>& posture,
                                 std::size_t count) {
    // Without a posture the whole catalogue is searched. A posture that is given but unknown
    // raises ValueError instead of falling back to that wider search.
    return posture ? ClosestNames(name, PostureOf(*posture), count) : ClosestNames(name, count);
}

} // namespace

PYBIND11_MODULE(_roxu, m) {
    m.doc() = "The ROXU VMB-7 robot pet from Python, through the same core as roxu.";

    // pybind11 calls this with the interpreter's lock held for exceptions that leave a bound
    // function. Only RoxuFailure is caught; any other type leaves the lambda again, which hands it
    // to the next translator, so ValueError and the rest keep their usual conversion.
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised)
                std::rethrow_exception(raised);
        } catch (const RoxuFailure& failure) {
            Raise(failure);
        }
    });

    m.attr("PORT") = ROBOT_PORT;
    m.attr("MODEL") = SUPPORTED_MODEL;

    py::class_<Status>(m, "Status", R"(What the robot answered to the six status questions.

Each value is None where the robot gave no answer to its question.)")
        .def_property_readonly(
            "battery", [](const Status& s) { return s.sample.battery.Number(); },
            "The battery level in %, or None.")
        .def_property_readonly(
            "busy", [](const Status& s) { return s.sample.busy.Busy(); },
            "Whether the robot performs (walks, plays an action, moves), or None.")
        .def_property_readonly(
            "ball", [](const Status& s) { return s.sample.ball.Seen(); },
            "Whether the robot sees its pink ball, or None.")
        .def_property_readonly(
            "bone", [](const Status& s) { return s.sample.bone.Seen(); },
            "Whether the robot sees its bone, or None.")
        .def_property_readonly(
            "distance", [](const Status& s) { return s.sample.distance.Number(); },
            "The distance ahead in mm, or None.")
        .def_property_readonly(
            "cliff", [](const Status& s) { return s.sample.cliff.Number(); },
            "The distance to the floor (a cliff ahead reads large) in mm, or None.")
        .def_property_readonly(
            "answered_at", &AnsweredAt,
            "When each value was last answered, in seconds of time.monotonic(); None for a "
            "value never answered.")
        .def_property_readonly(
            "address", [](const Status& s) { return s.address; }, "The robot's address.")
        .def("__repr__",
             [](const Status& s) { return "<roxu.Status " + FormatStatusLine(s.sample) + ">"; })
        .def(
            "__str__", [](const Status& s) { return FormatStatusLine(s.sample); },
            "The line roxu status prints.")
        .def("_repr_html_", &StatusHtml, "The status for a notebook: a battery bar and the flags.");

    // The shared methods are bound once here and inherited by Robot and Troupe. It has no init, so
    // Python cannot create one itself, and it must be registered before the two classes that name
    // it as their base.
    py::class_<Robots>(m, "_Robots",
                       "What a Robot and a Troupe both do; each command goes to "
                       "every robot together.")
        .def("walk", &Robots::Walk, py::arg("direction") = "fwd",
             "Walks until stop(): fwd, bwd, fl, fr, bl, br, or turns: left, right.")
        .def(
            "turn_left", [](Robots& r) { r.SendNamed("left"); }, "Turns left until stop().")
        .def(
            "turn_right", [](Robots& r) { r.SendNamed("right"); }, "Turns right until stop().")
        .def(
            "stop", [](Robots& r) { r.SendNamed("stop"); }, "The walking stop.")
        .def("look", &Robots::Look, py::arg("direction") = "centre",
             "Points the head: up-left, up, up-right, left, centre, right, down-left, down, "
             "down-right.")
        .def(
            "stand", [](Robots& r) { r.SendNamed("stand"); }, "Stands up.")
        .def(
            "sit", [](Robots& r) { r.SendNamed("sit"); }, "Sits down.")
        .def(
            "lie_down", [](Robots& r) { r.SendNamed("lie"); }, "Lies down.")
        .def(
            "run_program", [](Robots& r) { r.SendNamed("run"); },
            "Starts the program stored on the robot.")
        .def(
            "end_program", [](Robots& r) { r.SendNamed("end"); },
            "Ends the program stored on the robot.")
        .def("play", &Robots::Play, py::arg("action"),
             "Plays a catalogue action by name; WrongPosture when it does not start from the "
             "posture the robot is in, ValueError for a name the catalogue lacks.")
        .def(
            "send",
            [](Robots& r, py::args names) { r.SendNames(names.cast<std::vector<std::string>>()); },
            "Sends commands by roxu send's names, in order: send('stand', 'look up', 'fwd').")
        .def("run", &Robots::Run, py::arg("routine"), py::arg("trace") = py::none(),
             "Plays a routine of roxu run's language: its text, or the path of its file. It "
             "is checked whole first (RoutineError with every error and its line), from the "
             "posture the robot is known to be in; trace, when given (print, say), gets each "
             "line of results. A run that stops early (a failed step, Ctrl-C) stops the walk.")
        .def_property_readonly("posture", &Robots::Posture,
                               "The posture the robot is in as far as the commands sent tell "
                               "it (STAND after stand()), or None while that is not known.")
        .def("assume_posture", &Robots::AssumePosture, py::arg("posture"),
             "Tells where the robot is (a posture's name), as roxu's --from does.")
        .def_property_readonly("walking", &Robots::Walking,
                               "Whether a walk went out and no stop since.")
        .def("reconnect", &Robots::Reconnect,
             "Closes the link and opens it again, the model check included.")
        .def("close", &Robots::Close, "The walking stop if the robot walks, then the link closed.");

    py::class_<Robot, Robots>(m, "Robot", R"(One robot, its link opened with the model check.

Robot("192.168.1.23") connects to port 21002 and checks that a model 7 answers; it raises
ConnectionRefused, NoAnswer or NotAVmb7 when not. As a context manager, leaving the block
stops a walking robot and closes the link. One call at a time reaches the link, from any
number of threads.)")
        .def(py::init<const std::string&, const std::optional<double>&>(), py::arg("address"),
             py::arg("timeout") = py::none(),
             "Opens the link to the robot at address (A.B.C.D) and runs the model check; a "
             "connection request waits at most timeout seconds (None: the system's bound).")
        .def_property_readonly("address", &Robot::Address, "The robot's address.")
        .def("status", &Robot::TakeStatus, "Asks the six status questions: a Status.")
        .def("query", &Robot::Query, py::arg("variable"),
             "The value of any robot variable, or None when the robot did not answer.")
        .def("__enter__", [](Robot& r) -> Robot& { return r; })
        .def("__exit__", [](Robot& r, py::args) {
            // Closes whether or not the block raised. Returning False tells Python not to swallow
            // the block's exception.
            r.Close();
            return false;
        });

    py::class_<TroupeOfRobots, Robots>(m, "Troupe", R"(Several robots in lockstep.

Troupe(["10.0.1.5", "10.0.1.6 bella", ("10.0.1.7", "rex")]) opens every link at once, each
with its model check; if one fails, nothing is sent to any. Then each command reaches all of
them together; once one robot's link ends, the others get the walking stop and nothing more
goes out. One robot is a troupe of one.)")
        .def(py::init<const py::iterable&, const std::optional<double>&>(), py::arg("robots"),
             py::arg("timeout") = py::none(),
             "Opens every robot's link: addresses, 'ADDRESS NAME' texts or (address, name); "
             "each connection request waits at most timeout seconds (None: the system's).")
        .def_static("from_file", &TroupeOfRobots::FromFile, py::arg("path"),
                    py::arg("timeout") = py::none(),
                    "A troupe from a troupe file: one address a line, optionally a name.")
        .def_property_readonly("addresses", &TroupeOfRobots::Addresses,
                               "Every robot's address, in the troupe's order.")
        .def_property_readonly("labels", &TroupeOfRobots::Labels,
                               "What each robot is called: its name, else its address.")
        .def("__len__", &TroupeOfRobots::Size)
        .def("status", &TroupeOfRobots::Statuses,
             "Asks every robot the six status questions, side by side: a Status each.")
        .def("query", &TroupeOfRobots::Queries, py::arg("variable"),
             "Each robot's value of a variable (None where one did not answer).")
        .def("__enter__", [](TroupeOfRobots& r) -> TroupeOfRobots& { return r; })
        .def("__exit__", [](TroupeOfRobots& r, py::args) {
            // The same contract as Robot's: the links are closed on every way out of the block,
            // and an exception from it goes on to the caller.
            r.Close();
            return false;
        });

    // Being its own iterator, it can be looped over once: a second loop goes on with whatever the
    // first left, and starts no new scan.
    py::class_<Scanning>(m, "_Scanning")
        .def(py::init<const std::vector<std::string>&, double, bool>(), py::arg("networks"),
             py::arg("timeout"), py::arg("force"))
        .def("__iter__", [](Scanning& s) -> Scanning& { return s; })
        .def("__next__", &Scanning::Next)
        .def("close", &Scanning::Close);
    m.def("remember", &Remember, py::arg("address") = py::none(),
          "The address the panel offers at its next start: remember() reads it (None when none "
          "is kept), remember('192.168.1.23') checks it as the address dialog does and keeps "
          "it, as roxu remember does.");
    m.def("postures", &Postures, "The catalogue's 49 postures, in its order.");
    m.def("_actions", &Actions, py::arg("posture") = py::none(), py::arg("search") = py::none());
    m.def("closest_names", &Closest, py::arg("name"), py::arg("posture") = py::none(),
          py::arg("count") = SUGGESTIONS,
          "The catalogue's action names nearest to name (of those that play from posture, when "
          "given), nearest first.");
}
