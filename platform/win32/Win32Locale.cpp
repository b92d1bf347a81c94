// The thread's locale on Win32: SetThreadLocale, for French (France) only.
#include "platform/win32/Win32.h"

#include "platform/Locale.h"

bool plat::SetThreadLocale(LCID locale) {
    if (locale != LOCALE_FRENCH_FRANCE)
        return false;
    return ::SetThreadLocale(MAKELCID(LANG_FRENCH | (SUBLANG_FRENCH << 10), SORT_DEFAULT)) != 0;
}
