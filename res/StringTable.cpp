// The program's message strings.
#include "platform/DialogTemplate.h"
#include "res/Resource.h"

namespace {

// Finds a message's constant text by its number, scanning a small table from the top.
struct StringEntry {
    unsigned id;
    const char* text;
};

const StringEntry STRINGS[] = {
    {IDS_CONNECT_FAILED, "Failed to connect to ROXU (klemo)\nProbably not an KLEMO/VXM stick"},
    {IDS_SEND_FAILED, "Failed to send command to ROXU\nROXU may be disconnected"},
};

} // namespace

const char* FindStringResource(unsigned id) {
    for (const StringEntry& s : STRINGS) {
        if (s.id == id)
            return s.text;
    }
    // An unknown number gives nullptr, not an empty text, so callers must check.
    return nullptr;
}
