// The QR code of the page's address, made by libqrencode and drawn in half blocks, black on white.
#include "cli/serve/TerminalQrCode.h"

#include <qrencode.h>

#include <memory>

namespace {

// Modules of light margin that readers need around the code.
constexpr int QUIET_ZONE = 4;
// Black on white whatever the terminal's own colours, so that a dark terminal does not show
// the code inverted; each line ends in the terminal's own colours again.
constexpr const char* DARK_ON_WHITE = "\x1b[30;107m";
constexpr const char* PLAIN = "\x1b[0m";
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
    // Dark modules are drawn in black on the white ground; the margin, and the half line below
    // an odd side, are ground.
    auto dark = [&](int x, int y) {
        x -= QUIET_ZONE;
        y -= QUIET_ZONE;
        if (x < 0 || y < 0 || x >= width || y >= width)
            return false;
        return (code->data[y * width + x] & 1) != 0;
    };
    const int side = width + 2 * QUIET_ZONE;
    std::string lines;
    for (int y = 0; y < side; y += 2) {
        lines += DARK_ON_WHITE;
        for (int x = 0; x < side; ++x) {
            const bool top = dark(x, y);
            const bool bottom = y + 1 < side && dark(x, y + 1);
            lines += top && bottom ? BOTH : top ? UPPER : bottom ? LOWER : NEITHER;
        }
        lines += PLAIN;
        lines += '\n';
    }
    return lines;
}
