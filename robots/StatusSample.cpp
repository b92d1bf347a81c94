// The status reading: the panel's questions, read the way its status fields read them.
#include "robots/StatusSample.h"

#include "link/RobotVocabulary.h"
#include "link/StatusMonitor.h"

#include <cstring>

namespace {

// Takes a reading of six robot variables and turns it into text and JSON. TakeStatusSample asks
// through the caller's query and hands each answer to Record, which picks the value to update
// through Find. A StatusValue keeps its state apart from its last number, so the output functions
// look at the state first and give a word or null in place of a number that is no longer current.
constexpr const char* UNIT_PERCENT = "%";
constexpr const char* YES = "yes";
constexpr const char* NO = "no";
constexpr std::uint64_t MS_PER_SECOND = 1000;
constexpr std::uint64_t SECONDS_PER_MINUTE = 60;
constexpr std::uint64_t MINUTES_PER_HOUR = 60;
// An age is told in the smaller unit up to twice the larger one: "90 s ago", not "1 min ago".
constexpr std::uint64_t AGE_IN_SECONDS_BELOW = 2 * SECONDS_PER_MINUTE;
constexpr std::uint64_t AGE_IN_MINUTES_BELOW = 2 * MINUTES_PER_HOUR;

const char* StateWord(const StatusValue& v, const StatusWords& words) {
    // Callers come here only when the value is not Answered, so anything but NotAsked is NoAnswer.
    return v.state == AnswerState::NotAsked ? words.notAsked : words.noAnswer;
}

std::string NumberText(const StatusValue& v, const StatusWords& words, const char* unit) {
    if (!v.Answered())
        return StateWord(v, words);
    return std::to_string(v.answer) + unit;
}

std::string FlagText(const std::optional<bool>& flag, const StatusValue& v,
                     const StatusWords& words) {
    // The flag comes from the same v and is empty exactly when v is not answered, so StateWord has
    // a state to name.
    if (!flag)
        return StateWord(v, words);
    return *flag ? YES : NO;
}

template <class T> nlohmann::ordered_json Json(const std::optional<T>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

} // namespace

const StatusWords STATUS_WORDS_PLAIN = {"unknown", "unknown", "mm"};
const StatusWords STATUS_WORDS_SCREEN = {"-", "no answer", " mm"};

std::optional<std::uint64_t> StaleAgeMs(const StatusValue& v, std::uint64_t nowMs) {
    constexpr std::uint64_t cycleMs = STATUS_CYCLE_STEPS * STATUS_TIMER_PERIOD_MS;
    // The order matters: the subtraction is unsigned, and a nowMs before the answer would wrap to
    // a huge age. An age of exactly one cycle is still fresh. The state is not looked at, so a
    // value in NoAnswer still has an age.
    if (!v.answeredAtMs || nowMs < *v.answeredAtMs || nowMs - *v.answeredAtMs <= cycleMs)
        return std::nullopt;
    return nowMs - *v.answeredAtMs;
}

bool IsBusy(int answer) {
    return answer > 0;
}

bool IsSeen(int answer) {
    return answer != 0;
}

std::optional<int> StatusValue::Number() const {
    return Answered() ? std::optional<int>(answer) : std::nullopt;
}

std::optional<bool> StatusValue::Busy() const {
    return Answered() ? std::optional<bool>(IsBusy(answer)) : std::nullopt;
}

std::optional<bool> StatusValue::Seen() const {
    return Answered() ? std::optional<bool>(IsSeen(answer)) : std::nullopt;
}

std::string AgeText(std::uint64_t ageMs) {
    // Every division rounds down: 119999 ms is "119 s ago", 120000 ms is "2 min ago", and 7200000
    // ms, which is 120 minutes, is "2 h ago".
    const std::uint64_t seconds = ageMs / MS_PER_SECOND;
    if (seconds < AGE_IN_SECONDS_BELOW)
        return std::to_string(seconds) + " s ago";
    const std::uint64_t minutes = seconds / SECONDS_PER_MINUTE;
    if (minutes < AGE_IN_MINUTES_BELOW)
        return std::to_string(minutes) + " min ago";
    return std::to_string(minutes / MINUTES_PER_HOUR) + " h ago";
}

const StatusValue* StatusSample::Find(const char* variable) const {
    // The two arrays are matched by position, so a change to one needs the same change in the
    // other.
    const StatusValue* const values[] = {&battery, &busy, &ball, &bone, &distance, &cliff};
    const char* const names[] = {VAR_BATTERY, VAR_BUSY,     VAR_PINK_BALL,
                                 VAR_BONE,    VAR_DISTANCE, VAR_CLIFF_DISTANCE};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (!std::strcmp(variable, names[i]))
            return values[i];
    }
    return nullptr;
}

bool StatusSample::Record(const char* variable, int answer, std::uint64_t nowMs) {
    // Find returns a pointer into this sample, which Record may modify, so the cast only lifts the
    // const that Find adds.
    auto* value = const_cast<StatusValue*>(Find(variable));
    if (!value)
        return false;
    if (answer == NO_ANSWER) {
        // The number and time of the last answer stay, so StaleAgeMs can go on telling their age.
        value->state = AnswerState::NoAnswer;
        return true;
    }
    value->state = AnswerState::Answered;
    value->answer = answer;
    value->answeredAtMs = nowMs;
    return true;
}

bool StatusSample::AnyAnswer() const {
    // Only the current state counts: a value answered earlier but not the last time does not make
    // this true.
    for (const StatusValue* v : {&battery, &busy, &ball, &bone, &distance, &cliff}) {
        if (v->Answered())
            return true;
    }
    return false;
}

StatusSample TakeStatusSample(const std::function<int(const char* variable)>& query,
                              std::uint64_t nowMs) {
    StatusSample s;
    // All six answers get the same nowMs, however long the questions take.
    for (const char* variable :
         {VAR_BATTERY, VAR_BUSY, VAR_PINK_BALL, VAR_BONE, VAR_DISTANCE, VAR_CLIFF_DISTANCE})
        s.Record(variable, query(variable), nowMs);
    return s;
}

std::string BatteryText(const StatusValue& v, const StatusWords& words) {
    return NumberText(v, words, UNIT_PERCENT);
}

std::string DistanceText(const StatusValue& v, const StatusWords& words) {
    return NumberText(v, words, words.millimetres);
}

std::string BusyText(const StatusValue& v, const StatusWords& words) {
    return FlagText(v.Busy(), v, words);
}

std::string SeenText(const StatusValue& v, const StatusWords& words) {
    return FlagText(v.Seen(), v, words);
}

std::string FormatStatusLine(const StatusSample& s) {
    // The plain words hold no spaces and "mm" follows its number directly, so spaces occur only
    // between the pairs.
    const StatusWords& w = STATUS_WORDS_PLAIN;
    return "battery=" + BatteryText(s.battery, w) + " busy=" + BusyText(s.busy, w) +
           " ball=" + SeenText(s.ball, w) + " bone=" + SeenText(s.bone, w) +
           " distance=" + DistanceText(s.distance, w) + " cliff=" + DistanceText(s.cliff, w);
}

nlohmann::ordered_json StatusJson(const StatusSample& s) {
    // ordered_json keeps the keys in the order written here.
    return {{"battery", Json(s.battery.Number())},   {"busy", Json(s.busy.Busy())},
            {"ball", Json(s.ball.Seen())},           {"bone", Json(s.bone.Seen())},
            {"distance", Json(s.distance.Number())}, {"cliff", Json(s.cliff.Number())}};
}
