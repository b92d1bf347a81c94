// The status cycle: battery and busy, pink ball, bone, distance, cliff distance, a rest.
#include "link/StatusMonitor.h"

#include "res/ControlPanelIds.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* FMT_BATTERY = "Power = %d%%";
constexpr const char* TEXT_PERFORMING = " Performing";
constexpr const char* TEXT_PINK_BALL = "PINK";
constexpr const char* TEXT_BONE = "BONE";
constexpr const char* FMT_DISTANCE = "%d mm";

// No answer leaves the field's last text standing, so one lost reply doesn't blank it; an answered
// 0 clears it.
void ShowSeen(const StatusQuery& query, const StatusFieldSetter& setText, const char* variable,
              int field, const char* seenText) {
    int v = query(variable);
    if (v != NO_ANSWER)
        setText(field, v != 0 ? seenText : "");
}

void ShowDistance(const StatusQuery& query, const StatusFieldSetter& setText, const char* variable,
                  int field) {
    int v = query(variable);
    if (v == NO_ANSWER)
        return;
    char text[STATUS_TEXT_SIZE];
    std::snprintf(text, sizeof text, FMT_DISTANCE, v);
    setText(field, text);
}

} // namespace

// The caller keeps phase between ticks. Step 0 asks two questions and step 5 none; a phase outside
// 0 to 4 counts as the rest tick and restarts the cycle.
void RunStatusPollStep(int& phase, const StatusQuery& query, const StatusFieldSetter& setText) {
    switch (phase) {
    case 0: {
        char text[STATUS_TEXT_SIZE] = "";
        int battery = query(VAR_BATTERY);
        // Without an answer text stays empty, and the line is still written below, so an old
        // battery level disappears.
        if (battery != NO_ANSWER)
            std::snprintf(text, sizeof text, FMT_BATTERY, battery);
        // Testing above 0 also covers NO_ANSWER, which is -1.
        if (query(VAR_BUSY) > 0) {
            std::size_t used = std::strlen(text);
            // Appends behind the battery part: "Power = 80%" is 11 characters, so writing starts
            // at offset 11 with 53 bytes left.
            std::snprintf(text + used, sizeof text - used, "%s", TEXT_PERFORMING);
        }
        setText(IDC_STATUS_LINE, text);
        break;
    }
    case 1:
        ShowSeen(query, setText, VAR_PINK_BALL, IDC_PINK_BALL, TEXT_PINK_BALL);
        break;
    case 2:
        ShowSeen(query, setText, VAR_BONE, IDC_BONE, TEXT_BONE);
        break;
    case 3:
        ShowDistance(query, setText, VAR_DISTANCE, IDC_DISTANCE);
        break;
    case 4:
        ShowDistance(query, setText, VAR_CLIFF_DISTANCE, IDC_CLIFF_DISTANCE);
        break;
    default:
        // The shared increment below turns -1 into 0, the battery step.
        phase = -1;
        break; // the rest tick asks nothing
    }
    ++phase;
}
