// The action browser's item texts.
#include "catalogue/ActionBrowser.h"

#include <cstdio>

// Prefixes rows that leave the selected posture; snprintf cuts an overlong text and still
// terminates it.
void BuildItemText(char (&text)[ITEM_TEXT_SIZE], const ActionEntry& row, int selected) {
    const char* prefix = row.toPosture != selected ? POS_CHANGE_PREFIX : "";
    std::snprintf(text, sizeof text, "%s%s", prefix, row.name);
}
