#pragma once

#include <QString>

namespace tally {

// The per-user settings store: text values addressed by application name, section and key,
// one INI file per application name in the user's configuration folder (mode 0600, since it
// holds the protected password). Every call reads or writes the file anew, so the concurrent
// instance's changes are seen at once. A save or remove that does not reach the file raises
// TmError (path/file access, 75) naming the file.
class SettingsStore {
public:
    static QString get(const QString& app, const QString& section, const QString& key,
                       const QString& defaultValue = {});
    static bool contains(const QString& app, const QString& section, const QString& key);
    static void save(const QString& app, const QString& section, const QString& key,
                     const QString& value);
    // Removes a key, or the whole section when the key is empty.
    static void remove(const QString& app, const QString& section, const QString& key = {});

    static QString filePath(const QString& app);
    // The store's folder, created for the owner alone when missing; other per-user secrets
    // (the data-protection key) live beside the settings files.
    static QString privateFolder();
};

} // namespace tally
