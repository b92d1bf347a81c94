// The address dialog's rules on one line of text: four boxes, each a byte field.
#include "robots/DialogAddress.h"

#include "platform/ByteField.h"

namespace {
constexpr int BOXES = 4;
}

bool ReadDialogAddress(const std::string& text, IpAddress4& address, int& field) {
    IpAddress4 read{};
    std::size_t start = 0;
    for (int box = 0; box < BOXES; ++box) {
        std::string part;
        if (start <= text.size()) {
            const std::size_t dot = box + 1 < BOXES ? text.find('.', start) : std::string::npos;
            part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            start = dot == std::string::npos ? text.size() + 1 : dot + 1;
        }
        // A NUL inside the text would end the box early: it is no part of a number.
        if (part.find('\0') != std::string::npos ||
            !ParseByteField(part.c_str(), read.bytes[box])) {
            field = box;
            return false;
        }
    }
    address = read;
    return true;
}
