// The thread's locale, set by the one switch that asks for it.
#pragma once

namespace plat {

using LCID = unsigned long;

// French (France), default sort order.
constexpr LCID LOCALE_FRENCH_FRANCE = 0x040C;

// On Linux it sets the program's locale; the result tells whether that worked.
bool SetThreadLocale(LCID locale);

} // namespace plat
