// The program icon, resource 100, as the bytes of a Windows .ico file (32x32 and 16x16, 16
// colours).
#pragma once

extern const unsigned char ICON_100_DATA[];
extern const unsigned ICON_100_SIZE;
