// Window, dialog and control style bits of dialog templates, with the values Windows gives them.
#pragma once

// Windows' own headers define these as macros of the same values; where they are in scope,
// theirs stand and ours step aside.
#ifndef WS_POPUP
constexpr unsigned long WS_POPUP = 0x80000000UL;
#endif
#ifndef WS_CHILD
constexpr unsigned long WS_CHILD = 0x40000000UL;
#endif
#ifndef WS_VISIBLE
constexpr unsigned long WS_VISIBLE = 0x10000000UL;
#endif
#ifndef WS_DISABLED
constexpr unsigned long WS_DISABLED = 0x08000000UL;
#endif
#ifndef WS_CAPTION
constexpr unsigned long WS_CAPTION = 0x00C00000UL;
#endif
#ifndef WS_BORDER
constexpr unsigned long WS_BORDER = 0x00800000UL;
#endif
#ifndef WS_VSCROLL
constexpr unsigned long WS_VSCROLL = 0x00200000UL;
#endif
#ifndef WS_SYSMENU
constexpr unsigned long WS_SYSMENU = 0x00080000UL;
#endif
#ifndef WS_THICKFRAME
constexpr unsigned long WS_THICKFRAME = 0x00040000UL;
#endif
#ifndef WS_GROUP
constexpr unsigned long WS_GROUP = 0x00020000UL;
#endif
#ifndef WS_TABSTOP
constexpr unsigned long WS_TABSTOP = 0x00010000UL;
#endif
#ifndef WS_MINIMIZEBOX
constexpr unsigned long WS_MINIMIZEBOX = 0x00020000UL;
#endif
#ifndef WS_MAXIMIZEBOX
constexpr unsigned long WS_MAXIMIZEBOX = 0x00010000UL;
#endif

#ifndef DS_SETFONT
constexpr unsigned long DS_SETFONT = 0x0040UL;
#endif
#ifndef DS_MODALFRAME
constexpr unsigned long DS_MODALFRAME = 0x0080UL;
#endif

#ifndef BS_PUSHBUTTON
constexpr unsigned long BS_PUSHBUTTON = 0x0000UL;
#endif
#ifndef BS_DEFPUSHBUTTON
constexpr unsigned long BS_DEFPUSHBUTTON = 0x0001UL;
#endif
#ifndef BS_GROUPBOX
constexpr unsigned long BS_GROUPBOX = 0x0007UL;
#endif
#ifndef BS_TYPEMASK
constexpr unsigned long BS_TYPEMASK = 0x000FUL;
#endif
#ifndef BS_MULTILINE
constexpr unsigned long BS_MULTILINE = 0x2000UL;
#endif

#ifndef ES_LEFT
constexpr unsigned long ES_LEFT = 0x0000UL;
#endif
#ifndef ES_AUTOHSCROLL
constexpr unsigned long ES_AUTOHSCROLL = 0x0080UL;
#endif

#ifndef SS_LEFT
constexpr unsigned long SS_LEFT = 0x0000UL;
#endif
#ifndef SS_SUNKEN
constexpr unsigned long SS_SUNKEN = 0x1000UL;
#endif

#ifndef LBS_NOTIFY
constexpr unsigned long LBS_NOTIFY = 0x0001UL;
#endif
#ifndef LBS_SORT
constexpr unsigned long LBS_SORT = 0x0002UL;
#endif
#ifndef LBS_NOINTEGRALHEIGHT
constexpr unsigned long LBS_NOINTEGRALHEIGHT = 0x0100UL;
#endif

#ifndef CBS_DROPDOWNLIST
constexpr unsigned long CBS_DROPDOWNLIST = 0x0003UL;
#endif

// Control ids: a control without one (labels, group boxes) carries this.
#ifndef IDC_STATIC
constexpr int IDC_STATIC = -1;
#endif
