#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace tally {

// The per-user settings store: text values addressed by application name, section and key,
// one INI file per application name in the user's configuration folder (mode 0600, since it
// holds the protected password). Every call reads or writes the file anew, so the concurrent
// instance's changes are seen at once. A save changes the file's text in place: its comments
// and other lines stay. A settings file that is a symbolic link to a plain file of the user's
// own (kept with other settings elsewhere) is followed: that file is read, and replaced beside
// itself, so the link stays, with its own mode while no one else may write it. One that cannot
// be used (a link to a file the program holds, to no regular file or to another user's, a hard
// link, a pipe at its name) is said once in a box: its values start from their defaults and what
// is saved is kept for this run only. A save or remove that does not reach the file raises
// TmError (path/file access, 75) naming the file and why; so does one while the settings folder
// is not the user's alone. One whose new file is in place but not confirmed on the disk is
// saved, and said in a box once while such saves go on.
class SettingsStore {
public:
    static QString get(const QString& app, const QString& section, const QString& key,
                       const QString& defaultValue = {});
    static bool contains(const QString& app, const QString& section, const QString& key);
    static void save(const QString& app, const QString& section, const QString& key,
                     const QString& value);
    // Saves every key of `values` in `section` at once: one replace of the file, which the
    // disk makes durable once, for values saved together (the widths of a list's columns).
    static void saveAll(const QString& app, const QString& section,
                        const QList<std::pair<QString, QString>>& values);
    // A value saved with others, in whatever section.
    struct Value {
        QString section;
        QString key;
        QString value;
    };
    // Saves every value at once, as saveAll() above: the changes of one dialog.
    static void saveAll(const QString& app, const QList<Value>& values);
    // Removes a key, or the whole section when the key is empty.
    static void remove(const QString& app, const QString& section, const QString& key = {});

    static QString filePath(const QString& app);
    // The store's folder, created for the owner alone when missing; other per-user secrets
    // (the data-protection key) live beside the settings files.
    static QString privateFolder();
};

} // namespace tally
