// The status reading every front end shares: the six values the panel polls, whether and when
// each was answered, the one rule for each flag and the one text for each value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Where one value stands.
enum class AnswerState {
    NotAsked, // its question has not been asked yet
    Answered, // the last question got this answer
    NoAnswer, // the last question got no answer (answer and answeredAtMs keep the one before)
};

struct StatusValue {
    AnswerState state = AnswerState::NotAsked;
    int answer = 0;                            // the robot's number, as last answered
    std::optional<std::uint64_t> answeredAtMs; // when it was last answered, on the asker's clock

    bool Answered() const { return state == AnswerState::Answered; }
    // The answer while it is the last word; empty after no answer or before the question.
    std::optional<int> Number() const;
    // The flag reading of the answer (see IsBusy, IsSeen) while answered.
    std::optional<bool> Busy() const;
    std::optional<bool> Seen() const;
};

// The robot performs only while Wait is above 0, as the panel reads it: -1 is no answer, and
// any other negative value (a robot's or a broken one's) is "not busy".
bool IsBusy(int answer);
// Ball and bone are seen whenever the value is not 0.
bool IsSeen(int answer);

struct StatusSample {
    StatusValue battery;  // %
    StatusValue busy;     // Wait
    StatusValue ball;     // Pink_Ball
    StatusValue bone;     // ROXUNE
    StatusValue distance; // mm
    StatusValue cliff;    // mm

    // Takes in the answer to a question of the status cycle (NO_ANSWER for none), at nowMs; a
    // variable outside the six is ignored. False for such a variable.
    bool Record(const char* variable, int answer, std::uint64_t nowMs = 0);
    // The value behind one of the six variables, or nullptr.
    const StatusValue* Find(const char* variable) const;
    bool AnyAnswer() const;
};

// How long ago v was answered, at nowMs, once that is more than one whole status cycle (its
// next question is overdue: the link is lost or the robot does not answer); empty while the
// answer is fresh and for a value never answered.
std::optional<std::uint64_t> StaleAgeMs(const StatusValue& v, std::uint64_t nowMs);
// How long ago something was, for a screen: "12 s ago", "3 min ago", "2 h ago".
std::string AgeText(std::uint64_t ageMs);

// Asks the six questions in the panel's order, each once.
StatusSample TakeStatusSample(const std::function<int(const char* variable)>& query,
                              std::uint64_t nowMs = 0);

// How a front end words the states around the numbers.
struct StatusWords {
    const char* notAsked;    // before the question
    const char* noAnswer;    // the question went unanswered
    const char* millimetres; // behind a distance: "mm" or " mm"
};
// roxu status: "unknown" for both, "995mm".
extern const StatusWords STATUS_WORDS_PLAIN;
// A screen that is kept up to date: "-" before, "no answer", "995 mm".
extern const StatusWords STATUS_WORDS_SCREEN;

// The one text for each value: "87%", "995mm", "yes"/"no", or the state's word.
std::string BatteryText(const StatusValue& v, const StatusWords& words);
std::string DistanceText(const StatusValue& v, const StatusWords& words);
std::string BusyText(const StatusValue& v, const StatusWords& words);
std::string SeenText(const StatusValue& v, const StatusWords& words);

// One line of name=value pairs; "unknown" where there was no answer.
std::string FormatStatusLine(const StatusSample& sample);
// One object: numbers and true/false; null where there was no answer.
nlohmann::ordered_json StatusJson(const StatusSample& sample);
