// roxu drive's status rows, in the status reading's words for a screen.
#include "cli/drive/TroupeRows.h"

#include "robots/Troupe.h"

#include <algorithm>

namespace {

// The second value of a robot's line starts at least this far in.
constexpr std::size_t SECOND_COLUMN = 20;
const std::string GAP = "  ";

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

std::optional<std::uint64_t> StaleAge(const StatusValue& v, std::optional<std::uint64_t> nowMs) {
    return nowMs ? StaleAgeMs(v, *nowMs) : std::nullopt;
}

// A stale value is shown by its last answer, even where the question after it went
// unanswered: its age says how old it is.
StatusSample ShownSample(StatusSample s, std::optional<std::uint64_t> nowMs) {
    for (StatusValue* v : {&s.battery, &s.busy, &s.ball, &s.bone, &s.distance, &s.cliff}) {
        if (StaleAge(*v, nowMs))
            v->state = AnswerState::Answered;
    }
    return s;
}

} // namespace

RowPart ValuePart(const char* name, const std::string& text, const StatusValue& value,
                  std::optional<std::uint64_t> nowMs) {
    const std::optional<std::uint64_t> age = StaleAge(value, nowMs);
    return {std::string(name) + " " + text + (age ? ", " + AgeText(*age) : ""), age.has_value()};
}

std::vector<std::vector<RowPart>> RobotLines(const StatusSample& sample,
                                             std::optional<std::uint64_t> nowMs) {
    const StatusSample s = ShownSample(sample, nowMs);
    const StatusSample& o = sample;
    const StatusWords& w = STATUS_WORDS_SCREEN;
    std::vector<std::vector<RowPart>> lines = {
        {ValuePart("battery", BatteryText(s.battery, w), o.battery, nowMs),
         ValuePart("busy", BusyText(s.busy, w), o.busy, nowMs)},
        {ValuePart("ball", SeenText(s.ball, w), o.ball, nowMs),
         ValuePart("bone", SeenText(s.bone, w), o.bone, nowMs)},
        {ValuePart("distance", DistanceText(s.distance, w), o.distance, nowMs),
         ValuePart("cliff", DistanceText(s.cliff, w), o.cliff, nowMs)},
    };
    std::size_t column = SECOND_COLUMN;
    for (const auto& line : lines)
        column = std::max(column, line.front().text.size() + GAP.size());
    // The gap is a part of its own: a stale value's dimming ends with its text.
    for (auto& line : lines)
        line.insert(line.begin() + 1, RowPart{std::string(column - line.front().text.size(), ' ')});
    return lines;
}

RobotRow RowOf(const TroupeSessionLink& link, std::size_t robot) {
    return {link.Robots().Member(robot).Label(), link.State(robot), link.Status(robot)};
}

std::vector<RowPart> TroupeRowParts(const RobotRow& row, std::optional<std::uint64_t> nowMs) {
    const StatusSample s = ShownSample(row.status, nowMs);
    const StatusSample& o = row.status;
    const StatusWords& w = STATUS_WORDS_SCREEN;
    const std::pair<const char*, std::pair<std::string, const StatusValue*>> values[] = {
        {"battery", {BatteryText(s.battery, w), &o.battery}},
        {"busy", {BusyText(s.busy, w), &o.busy}},
        {"ball", {SeenText(s.ball, w), &o.ball}},
        {"bone", {SeenText(s.bone, w), &o.bone}},
        {"distance", {DistanceText(s.distance, w), &o.distance}},
        {"cliff", {DistanceText(s.cliff, w), &o.cliff}},
    };
    // Whether it answers comes first, where a narrow terminal does not cut it off. A row has no
    // room for an age a value: once the robot has said nothing for a cycle, the age of its
    // latest answer stands once, beside how it answers.
    std::vector<RowPart> parts = {{row.label + GAP + AnswerText(row.answer)}};
    std::optional<std::uint64_t> newest;
    bool anyFresh = false;
    for (const auto& [name, value] : values) {
        if (const std::optional<std::uint64_t> age = StaleAge(*value.second, nowMs))
            newest = newest ? std::min(*newest, *age) : *age;
        else if (value.second->Answered())
            anyFresh = true;
    }
    if (newest && !anyFresh)
        parts.push_back({GAP + AgeText(*newest), true});
    for (const auto& [name, value] : values) {
        parts.push_back({GAP});
        RowPart part = ValuePart(name, value.first, *value.second, std::nullopt);
        part.stale = StaleAge(*value.second, nowMs).has_value();
        parts.push_back(part);
    }
    return parts;
}

std::string TroupeRowText(const TroupeSessionLink& link, std::size_t robot,
                          std::optional<std::uint64_t> nowMs) {
    return PartsText(TroupeRowParts(RowOf(link, robot), nowMs));
}

std::string PartsText(const std::vector<RowPart>& parts) {
    std::string text;
    for (const RowPart& part : parts)
        text += part.text;
    return text;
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
