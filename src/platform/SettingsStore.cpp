#include "platform/SettingsStore.h"

#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/Paths.h"
#include "platform/ProcessState.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>
#include <sys/stat.h>

namespace tally {

namespace {

QString keyPath(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}

// What the file system says of a settings file without opening it: the same while no one wrote,
// replaced or linked it. Settings are read at every log line; the file is read again only when
// this changes.
struct Signature {
    struct stat status {};

    bool operator==(const Signature& other) const {
        const struct stat& a = status;
        const struct stat& b = other.status;
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
               a.st_nlink == b.st_nlink && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
               a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }
};

// The signature of the file at `path`; nothing when no file is there.
std::optional<Signature> signatureOf(const QString& path) {
    Signature signature;
    if (::lstat(QFile::encodeName(path).constData(), &signature.status) != 0)
        return std::nullopt;
    return signature;
}

// A settings file as last read. One that is a link (to the open session, perhaps) is not used:
// its settings start from their defaults and what is saved meanwhile is kept in memory only.
struct KnownFile {
    bool read = false;
    std::optional<Signature> signature; // nothing: no file
    QByteArray bytes;
    QVariantMap values;
    QString refusal; // why the file is not used; empty when it is
    // The refused name's file (the link itself, or the file of many names): while the same one
    // stands there, what was saved meanwhile stays in memory and nothing is said again.
    std::optional<std::tuple<dev_t, ino_t, mode_t>> refusedFile;
};

struct Store {
    QMutex mutex;
    QHash<QString, KnownFile> files;
};

Store& store() {
    static Store instance;
    return instance;
}

const ProcessState::Registration storeReset([] {
    const QMutexLocker lock(&store().mutex);
    store().files.clear();
});

// The file at `path` as it is now: read again only when its signature changed.
KnownFile& current(const QString& path) {
    KnownFile& file = store().files[path];
    const std::optional<Signature> now = signatureOf(path);
    if (file.read && now.has_value() == file.signature.has_value() &&
        (!now || *now == *file.signature))
        return file;
    const auto wasRefused = file.refusedFile;
    file.refusedFile.reset();
    file.read = true;
    file.signature = now;
    file.bytes.clear();
    file.refusal.clear();
    QVariantMap kept;
    kept.swap(file.values);
    if (!now) {
        file.values.clear();
        return file;
    }
    // A link is known by its signature alone; only a file of one name is looked for among the
    // files this process holds.
    const mode_t mode = now->status.st_mode;
    std::optional<GateFailure> refused;
    if (S_ISLNK(mode))
        refused = GateFailure{ELOOP, false};
    else if (S_ISREG(mode) && now->status.st_nlink > 1)
        refused = GateFailure{EMLINK, false};
    else if (const auto check = CheckOwnFileName(path); check && check->held)
        refused = check;
    if (refused) {
        file.refusal = refused->reason();
        file.refusedFile =
            std::make_tuple(now->status.st_dev, now->status.st_ino, mode_t(mode & S_IFMT));
        // What was saved while it was refused stays in memory for as long as it is.
        if (wasRefused == file.refusedFile)
            file.values = kept;
        else
            std::fprintf(stderr,
                         "tmpro: the settings file %s is not used: %s; the settings start from "
                         "their defaults and changes are kept in memory only\n",
                         QFile::encodeName(path).constData(),
                         file.refusal.toLocal8Bit().constData());
        return file;
    }
    // A file that cannot be read (a folder in its place) holds no setting.
    if (!TryReadFile(path, file.bytes, Links::Refuse))
        file.values = ReadIniText(file.bytes);
    return file;
}

[[noreturn]] void raiseUnwritten(const QString& path, const QString& reason,
                                 const QString& procedure) {
    throw TmError(ErrorNumber::PathFileAccess,
                  QStringLiteral("Path/File access error: the settings file %1 cannot be "
                                 "written: %2")
                      .arg(path, reason),
                  procedure);
}

// One change of the settings: a value set, or a key or a whole section removed.
struct Change {
    QString key; // a key path, or a section's name
    std::optional<QString> value;
    bool section = false;

    void applyTo(QVariantMap& values) const {
        if (value) {
            values.insert(key, *value);
            return;
        }
        if (!section) {
            values.remove(key);
            return;
        }
        const QString prefix = key + QLatin1Char('/');
        for (auto it = values.begin(); it != values.end();)
            it = it.key().startsWith(prefix) ? values.erase(it) : std::next(it);
    }

    void applyTo(QSettings& settings) const {
        if (value)
            settings.setValue(key, *value);
        else
            settings.remove(key);
    }
};

// Writes the change into the file: the file's text is changed by the store's own format in a
// private scratch folder and replaces the file through a new file beside it. A change that did
// not reach the file is an error, never a silent loss; a file that is a link is never written
// through, and the change is kept in memory.
void write(const QString& app, const Change& change, const QString& procedure) {
    const QString path = SettingsStore::filePath(app);
    SettingsStore::privateFolder();
    const FolderTurn turn(UserConfigFolder());
    if (!turn.taken())
        raiseUnwritten(path,
                       turn.error() == EWOULDBLOCK
                           ? QStringLiteral("another program holds the settings folder's lock")
                           : QString::fromLocal8Bit(std::strerror(turn.error())),
                       procedure);
    QByteArray bytes;
    {
        const QMutexLocker lock(&store().mutex);
        KnownFile& file = current(path);
        if (!file.refusal.isEmpty()) {
            change.applyTo(file.values);
            return;
        }
        if (!change.value && !file.signature)
            return; // removed from a file that is not there: nothing is lost
        IniChange changed = ChangeIniText(
            file.bytes, [&change](QSettings& settings) { change.applyTo(settings); });
        if (changed.unreadable)
            throw TmError(ErrorNumber::PathFileAccess,
                          QStringLiteral("Path/File access error: the settings file %1 cannot be "
                                         "read as settings, so it is not written")
                              .arg(path),
                          procedure);
        if (!changed.failure.isEmpty())
            raiseUnwritten(path, changed.failure, procedure);
        bytes = std::move(changed.text);
    }
    // Written without the store's lock: the window runs while the new file reaches the disk, and
    // what it does meanwhile may read a setting. Other writers wait for the folder's turn.
    if (const auto failure = ReplacePrivateFile(path, bytes))
        raiseUnwritten(path, failure->reason(), procedure);
    const QMutexLocker lock(&store().mutex);
    KnownFile& file = store().files[path];
    file.read = true;
    file.signature = signatureOf(path);
    file.bytes = bytes;
    file.values = ReadIniText(bytes);
}

QVariant valueOf(const QString& app, const QString& key) {
    const QMutexLocker lock(&store().mutex);
    return current(SettingsStore::filePath(app)).values.value(key);
}

} // namespace

QString SettingsStore::privateFolder() {
    // The folder is the owner's alone too: the store writes each file anew beside the old one
    // before it can narrow the new file's mode.
    const QString folder = UserConfigFolder();
    MakePrivateFolder(folder);
    return folder;
}

QString SettingsStore::filePath(const QString& app) {
    return JoinPath(UserConfigFolder(), app + QStringLiteral(".ini"));
}

QString SettingsStore::get(const QString& app, const QString& section, const QString& key,
                           const QString& defaultValue) {
    const QVariant value = valueOf(app, keyPath(section, key));
    if (!value.isValid())
        return defaultValue;
    // A value holding commas comes back as a list when another program wrote it unquoted.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool SettingsStore::contains(const QString& app, const QString& section, const QString& key) {
    return valueOf(app, keyPath(section, key)).isValid();
}

void SettingsStore::save(const QString& app, const QString& section, const QString& key,
                         const QString& value) {
    write(app, Change{keyPath(section, key), value}, QStringLiteral("SettingsStore::save"));
}

void SettingsStore::remove(const QString& app, const QString& section, const QString& key) {
    write(app,
          key.isEmpty() ? Change{section, std::nullopt, true}
                        : Change{keyPath(section, key), std::nullopt},
          QStringLiteral("SettingsStore::remove"));
}

} // namespace tally
