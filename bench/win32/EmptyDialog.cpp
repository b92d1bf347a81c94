// The start-up baseline: a Win32 program that shows one empty dialog and waits.
#include "bench/win32/BaselineDialog.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    baseline::Template t(L"Baseline", 155, 44, DS_CENTER | WS_SYSMENU);
    return baseline::Run(t);
}
