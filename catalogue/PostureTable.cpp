// The built-in posture table: the names of the 49 postures, in posture index order.
#include "catalogue/Catalogue.h"

#include <iterator>

namespace {

// The position in this array is the posture index, so the order must match PostureIndex:
// POSTURE_SITB is 10 and entry 10 is SITB. The fromPosture and toPosture of the action rows count
// the same way.
const char* const kPostureNames[] = {
    "ANY",     // 0
    "STAND",   // 1
    "SIT",     // 2
    "SLEEP",   // 3
    "STANDB",  // 4
    "STANDF",  // 5
    "SLEEPM",  // 6
    "SLEEPB",  // 7
    "SLEEPI1", // 8
    "SLEEPG1", // 9
    "SITB",    // 10
    "SLEEPG3", // 11
    "SLEEPM2", // 12
    "FDB",     // 13
    "FDH",     // 14
    "FDL",     // 15
    "FDR",     // 16
    "FDT",     // 17
    "SITF",    // 18
    "SITI1",   // 19
    "SLEEPF",  // 20
    "SITI3",   // 21
    "SITV",    // 22
    "SLEEPC",  // 23
    "SLEEPC1", // 24
    "SLEEPC2", // 25
    "SLEEPC3", // 26
    "SLEEPC4", // 27
    "SLEEPI2", // 28
    "SLEEPM1", // 29
    "SLEEPV",  // 30
    "STANDI2", // 31
    "STANDI3", // 32
    "STANDV",  // 33
    "STATION", // 34
    "SITH1",   // 35
    "SITH2",   // 36
    "SITH3",   // 37
    "SITH4",   // 38
    "SITH5",   // 39
    "SITH6",   // 40
    "SLEEPB3", // 41
    "SLEEPB4", // 42
    "SLEEPH1", // 43
    "SLEEPH2", // 44
    "SLEEPH3", // 45
    "SLEEPH4", // 46
    "SLEEPH5", // 47
    "SLEEPH6", // 48
};

// Catches a name added or dropped, but not two names that changed places.
static_assert(std::size(kPostureNames) == POSTURE_COUNT);

} // namespace

const char* GetPostureName(int index) {
    // The index is not checked here. The text is a literal, so the pointer stays valid throughout
    // the run.
    return kPostureNames[index];
}
