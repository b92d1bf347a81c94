// Fuzzes the link's reading of echoes and value strings from whatever a robot may send.
#include "link/RobotLink.h"
#include "tests/support/FuzzSocketApi.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSocketApi api(data, size);
    CRobotLink link;
    if (!link.Connect(IpAddress4{{127, 0, 0, 1}}, ROBOT_PORT, nullptr))
        std::abort();
    for (const char* name : {"RoxuType", "Batt_Rest", "Wait"}) {
        int v = link.Query(name);
        (void)v;
    }
    char small[4];
    if (link.ReadString(small, sizeof small) && std::strlen(small) >= sizeof small)
        std::abort();
    link.Drain();
    // Waiting is bounded by what the robot sends: every input byte buys at most one poll's
    // pause, and once the input is spent each of the seven string reads gives up in 3240 ms.
    if (api.sleptMs > 50 * (size + 1) + 7 * 3240)
        std::abort();
    link.Close();
    return 0;
}
