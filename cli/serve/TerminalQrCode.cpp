// The QR code of the page's address, made by libqrencode and drawn in half blocks.
#include "cli/serve/TerminalQrCode.h"

#include <qrencode.h>

#include <memory>

namespace {

// Modules of light margin that readers need around the code.
constexpr int QUIET_ZONE = 2;
constexpr const char* UPPER = "\u2580";
constexpr const char* LOWER = "\u2584";
constexpr const char* BOTH = "\u2588";
constexpr const char* NEITHER = " ";

} // namespace

std::string TerminalQrCode(const std::string& text) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return "";
    const int width = code->width;
    // Dark modules stay blank and light ones are drawn, which reads right on the usual dark
    // terminal; the margin, and the half line below an odd side, count as light.
    auto light = [&](int x, int y) {
        x -= QUIET_ZONE;
        y -= QUIET_ZONE;
        if (x < 0 || y < 0 || x >= width || y >= width)
            return true;
        return (code->data[y * width + x] & 1) == 0;
    };
    const int side = width + 2 * QUIET_ZONE;
    std::string lines;
    for (int y = 0; y < side; y += 2) {
        for (int x = 0; x < side; ++x) {
            const bool top = light(x, y);
            const bool bottom = y + 1 < side ? light(x, y + 1) : true;
            lines += top && bottom ? BOTH : top ? UPPER : bottom ? LOWER : NEITHER;
        }
        lines += '\n';
    }
    return lines;
}
