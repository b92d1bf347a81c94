// The status reading: the panel's questions, read the way its status fields read them.
#include "robots/StatusSample.h"

#include "link/RobotVocabulary.h"

namespace {

constexpr const char* UNKNOWN = "unknown";

std::optional<int> Value(int answer) {
    if (answer == NO_ANSWER)
        return std::nullopt;
    return answer;
}

// The panel counts the robot as performing only while the value is above 0.
std::optional<bool> Busy(int answer) {
    if (answer == NO_ANSWER)
        return std::nullopt;
    return answer > 0;
}

// Ball and bone are seen whenever the value is not 0.
std::optional<bool> Seen(int answer) {
    if (answer == NO_ANSWER)
        return std::nullopt;
    return answer != 0;
}

std::string Text(const std::optional<int>& v, const char* unit) {
    return v ? std::to_string(*v) + unit : UNKNOWN;
}

std::string Text(const std::optional<bool>& v) {
    return v ? (*v ? "yes" : "no") : UNKNOWN;
}

template <class T> nlohmann::ordered_json Json(const std::optional<T>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

} // namespace

StatusSample TakeStatusSample(const std::function<int(const char* variable)>& query) {
    StatusSample s;
    s.battery = Value(query(VAR_BATTERY));
    s.busy = Busy(query(VAR_BUSY));
    s.ball = Seen(query(VAR_PINK_BALL));
    s.bone = Seen(query(VAR_BONE));
    s.distance = Value(query(VAR_DISTANCE));
    s.cliff = Value(query(VAR_CLIFF_DISTANCE));
    return s;
}

std::string FormatStatusLine(const StatusSample& s) {
    return "battery=" + Text(s.battery, "%") + " busy=" + Text(s.busy) + " ball=" + Text(s.ball) +
           " bone=" + Text(s.bone) + " distance=" + Text(s.distance, "mm") +
           " cliff=" + Text(s.cliff, "mm");
}

nlohmann::ordered_json StatusJson(const StatusSample& s) {
    return {{"battery", Json(s.battery)}, {"busy", Json(s.busy)},         {"ball", Json(s.ball)},
            {"bone", Json(s.bone)},       {"distance", Json(s.distance)}, {"cliff", Json(s.cliff)}};
}
