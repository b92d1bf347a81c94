// roxu drive's rows of several robots, in the status reading's words for a screen.
#include "cli/drive/TroupeRows.h"

#include "robots/StatusSample.h"
#include "robots/Troupe.h"
#include "robots/TroupeSessionLink.h"

namespace {

const char* AnswerText(RobotAnswer answer) {
    switch (answer) {
    case RobotAnswer::NotAsked:
        return "-";
    case RobotAnswer::Answering:
        return "answering";
    case RobotAnswer::NoAnswer:
        return "no answer";
    case RobotAnswer::Lost:
        return "LOST";
    }
    return "";
}

} // namespace

std::string TroupeRowText(const TroupeSessionLink& link, std::size_t robot) {
    const StatusSample& s = link.Status(robot);
    const StatusWords& w = STATUS_WORDS_SCREEN;
    // Whether it answers comes first, where a narrow terminal does not cut it off.
    return link.Robots().Member(robot).Label() + "  " + AnswerText(link.State(robot)) +
           "  battery " + BatteryText(s.battery, w) + "  busy " + BusyText(s.busy, w) + "  ball " +
           SeenText(s.ball, w) + "  bone " + SeenText(s.bone, w) + "  distance " +
           DistanceText(s.distance, w) + "  cliff " + DistanceText(s.cliff, w);
}

std::size_t TroupeRowsShown(std::size_t robots, std::size_t room) {
    if (robots <= room)
        return robots;
    return room == 0 ? 0 : room - 1;
}

std::string TroupeSummaryText(std::size_t hidden, std::size_t notAnswering) {
    return std::to_string(hidden) + " more, " +
           (notAnswering == 0 ? std::string("all answering")
                              : std::to_string(notAnswering) + " not answering");
}
