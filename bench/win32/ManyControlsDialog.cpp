// The memory baseline: a Win32 dialog of the panel's size with as many plain controls of the
// same kinds (27 buttons, 3 of them group boxes, 8 static texts, a list box and a combo box).
#include "bench/win32/BaselineDialog.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    baseline::Template t(L"Baseline", 318, 262, DS_CENTER);
    constexpr WORD BUTTON = 0x80, STATIC = 0x82, LIST = 0x83, COMBO = 0x85;
    WORD id = 1000;
    for (int i = 0; i < 24; ++i)
        t.Add(BUTTON, L"Button", static_cast<short>(8 + (i % 8) * 36),
              static_cast<short>(40 + (i / 8) * 16), 29, 11, id++, BS_PUSHBUTTON);
    for (int i = 0; i < 3; ++i)
        t.Add(BUTTON, L"Group", static_cast<short>(5 + i * 100), 30, 95, 60, 0xFFFF, BS_GROUPBOX);
    for (int i = 0; i < 8; ++i)
        t.Add(STATIC, L"Text", static_cast<short>(9 + i * 38), 7, 35, 10, id++, SS_LEFT);
    t.Add(LIST, L"", 81, 117, 225, 139, id++,
          LBS_NOTIFY | LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL | WS_TABSTOP);
    t.Add(COMBO, L"", 205, 99, 92, 135, id++, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
    return baseline::Run(t);
}
