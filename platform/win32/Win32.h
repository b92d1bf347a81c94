// windows.h for the Win32 backend, with the names it would take from the toolkit layer put back.
#pragma once

#ifndef WINVER
#define WINVER 0x0501
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0501
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <cstdint>
#include <string>

// The layer has its own HICON, HCURSOR and DWORD_PTR; Windows' types of those names are
// spelt Native* here, so that both can be in scope.
#define HICON NativeHICON
#define HCURSOR NativeHCURSOR
#define DWORD_PTR NativeDWORD_PTR
#include <windows.h>
#undef HICON
#undef HCURSOR
#undef DWORD_PTR

// Windows' macros that would rename the layer's members (CWnd::SendMessage and the like);
// the backend calls the wide functions by their own names.
#undef SendMessage
#undef SetWindowText
#undef GetWindowText
#undef SetDlgItemText
#undef GetDlgItemText
#undef LoadIcon
#undef GetProfileString
#undef WriteProfileString
#undef MessageBox
#undef DrawIcon

// Windows' own macros (LOWORD and the like) name DWORD_PTR; it is the layer's.
using DWORD_PTR = std::uintptr_t;

#include "platform/Wnd.h"
#include "platform/win32/Win32Text.h"

namespace win32 {

// The text of a window (a control's caption, an edit box's contents).
std::string TextOfWindow(HWND hwnd);

// The module the program's resources are in.
HINSTANCE Instance();

} // namespace win32
