// The settings store on Qt: QSettings' native format, an INI file per application on Linux.
#include "platform/ProfileSection.h"
#include "platform/ProfileStore.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace {

QString Utf8(const char* text) {
    return QString::fromUtf8(text ? text : "");
}

QString KeyOf(const char* section, const char* entry) {
    return Utf8(section) + QLatin1Char('/') + Utf8(entry);
}

// What separates the parts of a text that QSettings has split at its unquoted commas.
constexpr const char* LIST_SEPARATOR = ", ";

} // namespace

namespace plat {

std::optional<std::string> ReadProfileText(const char* organisation, const char* application,
                                           const char* section, const char* entry) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, Utf8(organisation),
                       Utf8(application));
    // Only the user's own entry counts, not an organisation-wide or system-wide one.
    settings.setFallbacksEnabled(false);
    if (settings.status() != QSettings::NoError)
        return std::nullopt;
    const QVariant value = settings.value(KeyOf(section, entry));
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QString)
        return value.toString().toStdString();
    // A hand-edited text with a comma in it (IPADDR=10.0.1.7, more) comes back from QSettings
    // as a list of strings; put it together again so that it reads as the line says. Lists of
    // anything but strings, byte arrays and other variants are not texts.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1String(LIST_SEPARATOR)).toStdString();
    return std::nullopt;
}

bool WriteProfileText(const char* organisation, const char* application, const char* section,
                      const char* entry, const char* value) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, Utf8(organisation),
                       Utf8(application));
    settings.setFallbacksEnabled(false);
    settings.setValue(KeyOf(section, entry), Utf8(value));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// An INI file has no sections to make ahead of a read: a missing one reads as empty.
bool PrepareProfileSection(const char*, const char*, const char*) {
    return true;
}

} // namespace plat
