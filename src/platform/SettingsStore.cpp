#include "platform/SettingsStore.h"

#include "platform/Error.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace tally {

namespace {

QString keyPath(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}

void restrictToOwner(const QString& path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Writes the changes out; a change that did not reach the file is an error, never a silent
// loss.
void syncOrRaise(QSettings& settings, const QString& procedure) {
    settings.sync();
    switch (settings.status()) {
    case QSettings::NoError:
        return;
    case QSettings::FormatError:
        throw TmError(ErrorNumber::PathFileAccess,
                      QStringLiteral("Path/File access error: the settings file %1 cannot be "
                                     "read as settings, so it is not written")
                          .arg(settings.fileName()),
                      procedure);
    case QSettings::AccessError:
        break;
    }
    throw TmError(ErrorNumber::PathFileAccess,
                  QStringLiteral("Path/File access error: the settings file %1 cannot be written")
                      .arg(settings.fileName()),
                  procedure);
}

} // namespace

QString SettingsStore::privateFolder() {
    // The folder is the owner's alone too: the store writes each file anew beside the old one
    // before it can narrow the new file's mode.
    const QString folder = UserConfigFolder();
    QDir().mkpath(folder);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString SettingsStore::filePath(const QString& app) {
    return JoinPath(UserConfigFolder(), app + QStringLiteral(".ini"));
}

QString SettingsStore::get(const QString& app, const QString& section, const QString& key,
                           const QString& defaultValue) {
    const QSettings settings(filePath(app), QSettings::IniFormat);
    const QVariant value = settings.value(keyPath(section, key));
    if (!value.isValid())
        return defaultValue;
    // A value holding commas comes back as a list when another program wrote it unquoted.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool SettingsStore::contains(const QString& app, const QString& section, const QString& key) {
    const QSettings settings(filePath(app), QSettings::IniFormat);
    return settings.contains(keyPath(section, key));
}

void SettingsStore::save(const QString& app, const QString& section, const QString& key,
                         const QString& value) {
    privateFolder();
    QSettings settings(filePath(app), QSettings::IniFormat);
    settings.setValue(keyPath(section, key), value);
    syncOrRaise(settings, QStringLiteral("SettingsStore::save"));
    restrictToOwner(filePath(app));
}

void SettingsStore::remove(const QString& app, const QString& section, const QString& key) {
    QSettings settings(filePath(app), QSettings::IniFormat);
    settings.remove(key.isEmpty() ? section : keyPath(section, key));
    syncOrRaise(settings, QStringLiteral("SettingsStore::remove"));
    if (QFile::exists(filePath(app)))
        restrictToOwner(filePath(app));
}

} // namespace tally
