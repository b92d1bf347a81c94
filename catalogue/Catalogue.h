// Read-only access to the built-in posture and action tables.
#pragma once

#include "catalogue/ActionEntry.h"

constexpr int POSTURE_COUNT = 49;
constexpr int ACTION_COUNT = 668;

// Posture indices: positions in the posture table, and items of the start-posture box.
enum PostureIndex : int {
    POSTURE_ANY = 0,
    POSTURE_STAND = 1,
    POSTURE_SIT = 2,
    POSTURE_SLEEP = 3,
    POSTURE_STANDB = 4,
    POSTURE_STANDF = 5,
    POSTURE_SLEEPM = 6,
    POSTURE_SLEEPB = 7,
    POSTURE_SLEEPI1 = 8,
    POSTURE_SLEEPG1 = 9,
    POSTURE_SITB = 10,
    POSTURE_SLEEPG3 = 11,
    POSTURE_SLEEPM2 = 12,
    POSTURE_FDB = 13,
    POSTURE_FDH = 14,
    POSTURE_FDL = 15,
    POSTURE_FDR = 16,
    POSTURE_FDT = 17,
    POSTURE_SITF = 18,
    POSTURE_SITI1 = 19,
    POSTURE_SLEEPF = 20,
    POSTURE_SITI3 = 21,
    POSTURE_SITV = 22,
    POSTURE_SLEEPC = 23,
    POSTURE_SLEEPC1 = 24,
    POSTURE_SLEEPC2 = 25,
    POSTURE_SLEEPC3 = 26,
    POSTURE_SLEEPC4 = 27,
    POSTURE_SLEEPI2 = 28,
    POSTURE_SLEEPM1 = 29,
    POSTURE_SLEEPV = 30,
    POSTURE_STANDI2 = 31,
    POSTURE_STANDI3 = 32,
    POSTURE_STANDV = 33,
    POSTURE_STATION = 34,
    POSTURE_SITH1 = 35,
    POSTURE_SITH2 = 36,
    POSTURE_SITH3 = 37,
    POSTURE_SITH4 = 38,
    POSTURE_SITH5 = 39,
    POSTURE_SITH6 = 40,
    POSTURE_SLEEPB3 = 41,
    POSTURE_SLEEPB4 = 42,
    POSTURE_SLEEPH1 = 43,
    POSTURE_SLEEPH2 = 44,
    POSTURE_SLEEPH3 = 45,
    POSTURE_SLEEPH4 = 46,
    POSTURE_SLEEPH5 = 47,
    POSTURE_SLEEPH6 = 48,
};

// The name of posture index (0 <= index < POSTURE_COUNT).
const char* GetPostureName(int index);

// Row index of the action table (0 <= index < ACTION_COUNT).
const ActionEntry& GetAction(int index);
