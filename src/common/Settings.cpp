#include "common/Settings.h"

#include "common/FileHelpers.h"
#include "platform/Error.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

namespace tally {

namespace {
const QString kSection = QStringLiteral("Settings");
}

QString GetLogFileLocation() {
    const QString stored =
        SettingsStore::get(kSettingsApp, kSection, QStringLiteral("LogFileLocation"));
    if (!stored.isEmpty())
        return stored;
    const QString value = GetDataFolder() + QStringLiteral("Logs");
    SettingsStore::save(kSettingsApp, kSection, QStringLiteral("LogFileLocation"), value);
    return value;
}

QString GetTMProfileLocation() {
    QString value = SettingsStore::get(kSettingsApp, kSection, QStringLiteral("TMProfileLocation"));
    if (value.isEmpty()) {
        value = GetDataFolder() + QStringLiteral("TallymakerProfiles");
        SettingsStore::save(kSettingsApp, kSection, QStringLiteral("TMProfileLocation"), value);
    }
    if (!QFileInfo::exists(value) && !QDir().mkdir(value))
        throw TmError(ErrorNumber::PathNotFound, QStringLiteral("Path not found"),
                      QStringLiteral("GetTMProfileLocation"));
    return value;
}

} // namespace tally
