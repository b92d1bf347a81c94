// The roxu module for Python: the robots through the same core that roxu, drive and serve run
// on. Every wait on a robot runs without the interpreter's lock and one call at a time on a
// robot's links; a Ctrl-C that arrives meanwhile stops a walking robot before it is raised.
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueView.h"
#include "link/AddressText.h"
#include "link/RobotLink.h"
#include "link/RobotVocabulary.h"
#include "link/TextLength.h"
#include "python/RobotGroup.h"
#include "robots/RobotSession.h"
#include "robots/StatusSample.h"
#include "robots/Vocabulary.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace py = pybind11;

namespace {

// The package's own module that holds the exception classes.
constexpr const char* ERRORS_MODULE = "roxu._errors";
constexpr double MS_PER_SECOND = 1000.0;
// The walk group's names, as walk() takes them: the six walks and the two turns.
constexpr const char* WALK_NAMES_TEXT = "fwd, bwd, fl, fr, bl, br, left, right";

// Raises a failure as its exception class, with what each class carries.
void Raise(const RoxuFailure& failure) {
    static const char* const CLASSES[] = {
        "ConnectionRefused", "NoAnswer", "NotAVmb7", "WrongPosture",
        "RoutineError",      "LinkLost", "Closed"};
    py::module_ errors = py::module_::import(ERRORS_MODULE);
    py::object type = errors.attr(CLASSES[static_cast<int>(failure.kind)]);
    py::object error = type(failure.message);
    error.attr("address") =
        failure.address.empty() ? py::object(py::none()) : py::object(py::str(failure.address));
    switch (failure.kind) {
    case FailureKind::NotAVmb7:
        error.attr("model") = failure.model;
        break;
    case FailureKind::WrongPosture:
        error.attr("postures") = failure.postures;
        break;
    case FailureKind::RoutineError:
        error.attr("errors") = failure.lines;
        break;
    default:
        break;
    }
    PyErr_SetObject(type.ptr(), error.ptr());
}

// After a call: a Ctrl-C that came meanwhile stops a walking robot, then it is raised.
void RaiseInterrupt(RobotGroup& group) {
    if (PyErr_CheckSignals() == 0)
        return;
    {
        py::gil_scoped_release release;
        auto lock = group.Lock();
        group.StopIfWalking();
    }
    throw py::error_already_set();
}

// Runs work on the group's links without the interpreter's lock, one call at a time.
template <typename Work> auto OnLinks(RobotGroup& group, Work&& work) {
    using Result = std::invoke_result_t<Work>;
    try {
        if constexpr (std::is_void_v<Result>) {
            {
                py::gil_scoped_release release;
                auto lock = group.Lock();
                work();
            }
            RaiseInterrupt(group);
        } else {
            std::optional<Result> result;
            {
                py::gil_scoped_release release;
                auto lock = group.Lock();
                result.emplace(work());
            }
            RaiseInterrupt(group);
            return std::move(*result);
        }
    } catch (const RoxuFailure&) {
        RaiseInterrupt(group);
        throw;
    }
}

IpAddress4 AddressOf(const std::string& text) {
    IpAddress4 address{};
    if (!ParseExactAddress(text, address))
        throw py::value_error(text + ": not an IPv4 address of the form A.B.C.D");
    return address;
}

const NamedCommand& Named(const std::string& name) {
    const NamedCommand* command = FindNamedCommand(name);
    if (!command)
        throw py::value_error(name + ": no such command; the commands: " + CommandNames());
    return *command;
}

int PostureOf(const std::string& name) {
    const int posture = FindPosture(name);
    if (posture < 0)
        throw py::value_error(UnknownPostureText(name));
    return posture;
}

std::optional<double> Seconds(const std::optional<std::uint64_t>& ms) {
    if (!ms)
        return std::nullopt;
    return static_cast<double>(*ms) / MS_PER_SECOND;
}

// A status as the module hands it out: the sample and the robot it came from.
struct Status {
    StatusSample sample;
    std::string address;
};

// The value names of a status, in the order roxu status prints them.
struct StatusField {
    const char* name;
    StatusValue StatusSample::*value;
};
constexpr StatusField STATUS_FIELDS[] = {
    {"battery", &StatusSample::battery},   {"busy", &StatusSample::busy},
    {"ball", &StatusSample::ball},         {"bone", &StatusSample::bone},
    {"distance", &StatusSample::distance}, {"cliff", &StatusSample::cliff},
};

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
    const int percent = battery ? std::clamp(*battery, 0, 100) : 0;
    std::string html = "<div class=\"roxu-status\" style=\"font-family:sans-serif\">";
    html += "<b>" + status.address + "</b> ";
    html += "<span title=\"battery\" style=\"display:inline-block;width:100px;height:0.8em;"
            "border:1px solid #666;vertical-align:middle\"><span style=\"display:block;height:"
            "100%;width:" +
            std::to_string(percent) + "%;background:" + (percent < 20 ? "#c33" : "#3a3") +
            "\"></span></span> " + BatteryText(s.battery, STATUS_WORDS_SCREEN);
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

// One robot: a troupe of one.
class Robot {
public:
    explicit Robot(const std::string& address) : m_address(address) {
        const IpAddress4 ip = AddressOf(address);
        py::gil_scoped_release release;
        m_group = std::make_unique<RobotGroup>(std::vector<TroupeMember>{{ip, ""}});
    }

    ~Robot() {
        if (m_group) {
            py::gil_scoped_release release;
            auto lock = m_group->Lock();
            m_group->Leave();
        }
    }

    const std::string& Address() const { return m_address; }

    void Send(const SessionCommand& command) {
        OnLinks(*m_group, [&] { m_group->Send(command); });
    }
    void SendNamed(const std::string& name) { Send(CommandOf(Named(name))); }

    void Walk(const std::string& direction) {
        const NamedCommand* command = FindNamedCommand(direction);
        if (!command || !command->Walks())
            throw py::value_error(direction +
                                  ": no such direction; the directions: " + WALK_NAMES_TEXT);
        Send(CommandOf(*command));
    }

    void Look(const std::string& direction) {
        const NamedCommand* command = FindNamedCommand(std::string(LOOK_WORD) + " " + direction);
        if (!command)
            throw py::value_error(direction +
                                  ": no such direction; the directions: " + LookDirections());
        Send(CommandOf(*command));
    }

    void Play(const std::string& action) {
        if (RowsNamed(action).empty())
            throw py::value_error(NoSuchActionText(action));
        Send(PlayCommandOf(action));
    }

    // Every name checked before the first goes out; then in order, one call on the link.
    void SendNames(const std::vector<std::string>& names) {
        std::vector<SessionCommand> commands;
        for (const std::string& name : names)
            commands.push_back(CommandOf(Named(name)));
        OnLinks(*m_group, [&] {
            for (const SessionCommand& command : commands)
                m_group->Send(command);
        });
    }

    Status TakeStatus() {
        std::vector<StatusSample> samples = OnLinks(*m_group, [&] { return m_group->Status(); });
        return {samples.front(), m_address};
    }

    std::optional<int> Query(const std::string& variable) {
        const std::string problem = TextLengthProblem(
            variable, "the variable's name", static_cast<std::size_t>(QUERY_NAME_MAX_LENGTH));
        if (!problem.empty())
            throw py::value_error(problem);
        return OnLinks(*m_group, [&] { return m_group->Query(variable); }).front();
    }

    std::optional<std::string> Posture() {
        const std::vector<std::string> names =
            OnLinks(*m_group, [&] { return PostureNames(m_group->Postures()); });
        if (names.size() != 1)
            return std::nullopt;
        return names.front();
    }

    void AssumePosture(const std::string& name) {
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

private:
    std::string m_address;
    std::unique_ptr<RobotGroup> m_group;
};

} // namespace

PYBIND11_MODULE(_roxu, m) {
    m.doc() = "The ROXU VMB-7 robot pet from Python, through the same core as roxu.";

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

    py::class_<Robot>(m, "Robot", R"(One robot, its link opened with the model check.

Robot("192.168.1.23") connects to port 21002 and checks that a model 7 answers; it raises
ConnectionRefused, NoAnswer or NotAVmb7 when not. As a context manager, leaving the block
stops a walking robot and closes the link. One call at a time reaches the link, from any
number of threads.)")
        .def(py::init<const std::string&>(), py::arg("address"),
             "Opens the link to the robot at address (A.B.C.D) and runs the model check.")
        .def_property_readonly("address", &Robot::Address, "The robot's address.")
        .def("walk", &Robot::Walk, py::arg("direction") = "fwd",
             "Walks until stop(): fwd, bwd, fl, fr, bl, br, or turns: left, right.")
        .def(
            "turn_left", [](Robot& r) { r.SendNamed("left"); }, "Turns left until stop().")
        .def(
            "turn_right", [](Robot& r) { r.SendNamed("right"); }, "Turns right until stop().")
        .def(
            "stop", [](Robot& r) { r.SendNamed("stop"); }, "The walking stop.")
        .def("look", &Robot::Look, py::arg("direction") = "centre",
             "Points the head: up-left, up, up-right, left, centre, right, down-left, down, "
             "down-right.")
        .def(
            "stand", [](Robot& r) { r.SendNamed("stand"); }, "Stands up.")
        .def(
            "sit", [](Robot& r) { r.SendNamed("sit"); }, "Sits down.")
        .def(
            "lie_down", [](Robot& r) { r.SendNamed("lie"); }, "Lies down.")
        .def(
            "run_program", [](Robot& r) { r.SendNamed("run"); },
            "Starts the program stored on the robot.")
        .def(
            "end_program", [](Robot& r) { r.SendNamed("end"); },
            "Ends the program stored on the robot.")
        .def("play", &Robot::Play, py::arg("action"),
             "Plays a catalogue action by name; WrongPosture when it does not start from the "
             "posture the robot is in, ValueError for a name the catalogue lacks.")
        .def(
            "send",
            [](Robot& r, py::args names) { r.SendNames(names.cast<std::vector<std::string>>()); },
            "Sends commands by roxu send's names, in order: send('stand', 'look up', 'fwd').")
        .def("status", &Robot::TakeStatus, "Asks the six status questions: a Status.")
        .def("query", &Robot::Query, py::arg("variable"),
             "The value of any robot variable, or None when the robot did not answer.")
        .def_property_readonly("posture", &Robot::Posture,
                               "The posture the robot is in as far as the commands sent tell "
                               "it (STAND after stand()), or None while that is not known.")
        .def("assume_posture", &Robot::AssumePosture, py::arg("posture"),
             "Tells where the robot is (a posture's name), as roxu's --from does.")
        .def_property_readonly("walking", &Robot::Walking,
                               "Whether a walk went out and no stop since.")
        .def("reconnect", &Robot::Reconnect,
             "Closes the link and opens it again, the model check included.")
        .def("close", &Robot::Close, "The walking stop if the robot walks, then the link closed.")
        .def("__enter__", [](Robot& r) -> Robot& { return r; })
        .def("__exit__", [](Robot& r, py::args) {
            r.Close();
            return false;
        });
}
