// Prints the command line that the program's entry point hands to the application object,
// for the tests of the switches that reach the program among Qt's own options.
#include <cstdio>

#include "platform/WinApp.h"

namespace {

class CCommandLineProbe : public CWinApp {
public:
    bool InitInstance() override {
        std::printf("command line: [%s]\n", m_lpCmdLine ? m_lpCmdLine : "(none)");
        return false;
    }
};

CCommandLineProbe theProbe;

} // namespace
