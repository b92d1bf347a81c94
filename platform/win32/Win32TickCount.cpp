// GetTickCount64 for Windows XP, which lacks it: the thread library of this toolchain's C++
// runtime imports it from kernel32, and a program with an import that kernel32 does not
// export is refused by the loader before it starts. The program supplies the import itself.
#include "platform/win32/Win32.h"

namespace {

using TickCount64Function = ULONGLONG(WINAPI*)();

// No function-local statics: their guards may call into the thread library, the one caller.
TickCount64Function g_native = nullptr;
bool g_looked = false;
DWORD g_last = 0;
ULONGLONG g_wraps = 0;

ULONGLONG WINAPI TickCount64() {
    if (!g_looked) {
        g_native = reinterpret_cast<TickCount64Function>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTickCount64")));
        g_looked = true;
    }
    if (g_native)
        return g_native();
    // The 32-bit count, with its wrap-arounds (every 49.7 days) counted.
    const DWORD now = ::GetTickCount();
    if (now < g_last)
        g_wraps += 1ULL << 32;
    g_last = now;
    return g_wraps + now;
}

} // namespace

// The import's own name, so that the linker takes this instead of kernel32's.
extern "C" {
__attribute__((used))
TickCount64Function imp_GetTickCount64 __asm__("__imp__GetTickCount64@0") = TickCount64;
}
