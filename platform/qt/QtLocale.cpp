// The program's locale on Linux: C library and Qt both told, for French (France) only.
#include <QLocale>
#include <clocale>

#include "platform/Locale.h"

namespace {
constexpr const char* FRENCH_LOCALE_NAMES[] = {"fr_FR.UTF-8", "fr_FR.utf8", "fr_FR"};
}

bool plat::SetThreadLocale(LCID locale) {
    if (locale != LOCALE_FRENCH_FRANCE)
        return false;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    for (const char* name : FRENCH_LOCALE_NAMES) {
        if (std::setlocale(LC_ALL, name))
            return true;
    }
    return false;
}
