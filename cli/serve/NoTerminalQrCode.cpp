// A build without libqrencode (the Windows one: Debian has no mingw build of it): the line
// that would have been the QR code says to use the address instead.
#include "cli/serve/TerminalQrCode.h"

std::string TerminalQrCode(const std::string&) {
    return "scan the address: QR code not in this build";
}
