#include "platform/SettingsStore.h"

#include "platform/DiskIo.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/GroupMembers.h"
#include "platform/IniText.h"
#include "platform/Paths.h"
#include "platform/PostedMessages.h"
#include "platform/ProcessState.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tally {

namespace {

QString keyPath(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}

bool sameStatus(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
           a.st_nlink == b.st_nlink && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// What the file system says of a settings file without opening it: the same while no one wrote,
// replaced or linked it. Settings are read at every log line; the file is read again only when
// this changes. For a symbolic link, what it leads to as well: the file behind it is the one
// written.
struct Signature {
    struct stat status {};
    struct stat target {}; // zero unless `status` is a link that leads to a file

    bool operator==(const Signature& other) const {
        return sameStatus(status, other.status) && sameStatus(target, other.target);
    }
};

// The signature of the file at `path`; nothing when no file is there.
std::optional<Signature> signatureOf(const QString& path) {
    Signature signature;
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &signature.status) != 0)
        return std::nullopt;
    if (S_ISLNK(signature.status.st_mode) && ::stat(native.constData(), &signature.target) != 0)
        signature.target = {};
    return signature;
}

// Where the settings file `path`, a symbolic link in a folder no one else can change, leads: a
// file of this user's with no other name that this process does not hold (one in a folder of
// the user's own settings kept elsewhere). `refusal` says why not; empty when it does.
struct LinkTarget {
    QString path;
    QString refusal;
};

LinkTarget followLink(const QString& path) {
    // Only a link no one else could have put there is the user's own doing.
    if (const QString problem = OwnFolderProblem(QFileInfo(path).absolutePath());
        !problem.isEmpty())
        return {{}, QStringLiteral("it is a link in a folder others can change (%1)").arg(problem)};
    char real[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), real) == nullptr)
        return {{},
                QStringLiteral("it is a link that leads nowhere (%1)")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)))};
    const QString target = QFile::decodeName(real);
    struct stat status {};
    if (::lstat(real, &status) != 0)
        return {{},
                QStringLiteral("it is a link to %1, which cannot be looked at (%2)")
                    .arg(target, QString::fromLocal8Bit(std::strerror(errno)))};
    if (!S_ISREG(status.st_mode))
        return {{}, QStringLiteral("it is a link to %1, which is no regular file").arg(target)};
    if (status.st_uid != ::geteuid())
        return {{},
                QStringLiteral("it is a link to %1, a file of another user (uid %2)")
                    .arg(target)
                    .arg(status.st_uid)};
    if (const auto refused = CheckOwnFileName(target))
        return {{}, QStringLiteral("it is a link to %1, and %2").arg(target, refused->reason())};
    return {target, {}};
}

// Says, where the director looks, that the settings file `path` is not used and why.
void sayRefused(const QString& path, const QString& refusal) {
    // In the director's language where a layer above gives the words.
    const QString text =
        QCoreApplication::translate("SettingsStore",
                                    "The settings file %1 is not used: %2. The settings start "
                                    "from their defaults, and what is changed is not saved.")
            .arg(path, refusal);
    NoticeFromAnyThread(text, PromptIcon::Exclamation);
}

// A settings file as last read. A symbolic link to a file of the user's own is followed: that
// file is read and replaced, and the link stays. One that cannot be used (a link to the open
// session, a hard link, a pipe at its name) is not: its settings start from their defaults, and
// what is saved meanwhile is kept in memory only, each save raising.
struct KnownFile {
    bool read = false;
    std::optional<Signature> signature; // nothing: no file
    QString target;                     // the file read and replaced: the link's, or the name's
    QByteArray bytes;
    QVariantMap values;
    QString refusal; // why the file is not used; empty when it is
    // A save whose file is in place but not confirmed on the disk was said; a confirmed save
    // clears it.
    bool unconfirmedSaid = false;
    // The refused name's file (the link itself, or the file of many names), and a link's own
    // time: while the same one stands there unchanged, what was saved meanwhile stays in
    // memory and nothing is said again. A link made anew, even under a number the system
    // gives again, is met afresh.
    std::optional<std::tuple<dev_t, ino_t, mode_t, time_t, long>> refusedFile;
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
    file.target = path;
    file.bytes.clear();
    file.refusal.clear();
    QVariantMap kept;
    kept.swap(file.values);
    if (!now) {
        file.values.clear();
        return file;
    }
    const mode_t mode = now->status.st_mode;
    if (S_ISLNK(mode)) {
        const LinkTarget followed = followLink(path);
        file.target = followed.path;
        file.refusal = followed.refusal;
    } else if (!S_ISREG(mode)) {
        file.refusal = GateFailure{kNotARegularFile, false}.reason();
    } else if (now->status.st_nlink > 1) {
        file.refusal = GateFailure{EMLINK, false}.reason();
    } else if (const auto check = CheckOwnFileName(path); check && check->held) {
        file.refusal = check->reason();
    }
    if (!file.refusal.isEmpty()) {
        // A link's own time changes only as the link does; a file of many names changes
        // its time with every write to it, which makes it no other file.
        const bool link = S_ISLNK(mode);
        file.refusedFile = std::make_tuple(
            now->status.st_dev, now->status.st_ino, mode_t(mode & S_IFMT),
            link ? now->status.st_ctim.tv_sec : 0, link ? long(now->status.st_ctim.tv_nsec) : 0L);
        // What was saved while it was refused stays in memory for as long as it is.
        if (wasRefused == file.refusedFile)
            file.values = kept;
        else
            sayRefused(path, file.refusal);
        return file;
    }
    if (!TryReadFile(file.target, file.bytes, Links::Refuse))
        file.values = ReadIniText(file.bytes).values;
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

    // As the settings format changes its values: a key removed goes with the keys below it, so
    // a section's name removes the whole section.
    void applyTo(QVariantMap& values) const {
        if (value) {
            values.insert(key, *value);
            return;
        }
        values.remove(key);
        const QString prefix = key + QLatin1Char('/');
        for (auto it = values.begin(); it != values.end();)
            it = it.key().startsWith(prefix) ? values.erase(it) : std::next(it);
    }
};

// The mode of the new file that replaces `target`: a file the user keeps elsewhere (a link's
// file) keeps its own mode while no one else may write it; the store's own file is the user's
// alone.
unsigned modeFor(const QString& target, bool linked) {
    struct stat status {};
    const QByteArray native = QFile::encodeName(target);
    if (!linked || ::lstat(native.constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        OthersMayWrite(native, status))
        return S_IRUSR | S_IWUSR;
    return status.st_mode & 0777;
}

// Says once, until a save is confirmed again, that the settings file `path` holds what was
// saved but the disk did not confirm it.
void sayUnconfirmed(const QString& path, const QString& reason) {
    // In the director's language where a layer above gives the words.
    NoticeFromAnyThread(
        QCoreApplication::translate("SettingsStore",
                                    "The settings file %1 is saved, but the disk did not confirm "
                                    "it: %2. What was saved is used now, and may be lost if the "
                                    "computer stops before the disk keeps it.")
            .arg(path, reason),
        PromptIcon::Exclamation);
}

// Writes the changes into the file, all in one replace: the file's text is read, changed in
// place (its comments kept) in memory, and replaces the file through a new file beside it, made
// durable through the disk's door (the window's thread never waits for the disk itself). A change
// that did not reach the file is an error, never a silent loss; a file that is a link is never
// written through, and the changes are kept in memory.
void write(const QString& app, const std::vector<Change>& changes, const QString& procedure) {
    const QString path = SettingsStore::filePath(app);
    const bool onlyRemoves = std::none_of(changes.begin(), changes.end(),
                                          [](const Change& change) { return change.value; });
    // The settings folder is judged on its own: no other folder of the program's is needed
    // for a save.
    if (onlyRemoves && !signatureOf(path))
        return; // removed from a file that is not there: nothing is lost
    const QString folder = SettingsStore::privateFolder();
    if (const QString problem = OwnFolderProblem(folder); !problem.isEmpty()) {
        SayFolderNotUsed(problem, FolderUse::Settings);
        raiseUnwritten(path, problem, procedure);
    }
    const FolderTurn turn(folder);
    if (!turn.taken())
        raiseUnwritten(path,
                       turn.error() == EWOULDBLOCK
                           ? QStringLiteral("another program holds the settings folder's lock")
                           : QString::fromLocal8Bit(std::strerror(turn.error())),
                       procedure);
    QByteArray bytes;
    QString target;
    {
        const QMutexLocker lock(&store().mutex);
        KnownFile& file = current(path);
        if (!file.refusal.isEmpty()) {
            // Kept for this run, and said not to reach the file.
            for (const Change& change : changes)
                change.applyTo(file.values);
            raiseUnwritten(path, file.refusal, procedure);
        }
        target = file.target;
        if (onlyRemoves && !file.signature)
            return; // removed from a file that is not there: nothing is lost
        IniReading read = ReadIniText(file.bytes);
        if (read.unreadable)
            throw TmError(ErrorNumber::PathFileAccess,
                          QStringLiteral("Path/File access error: the settings file %1 cannot be "
                                         "read as settings, so it is not written")
                              .arg(path),
                          procedure);
        if (!read.failure.isEmpty())
            raiseUnwritten(path, read.failure, procedure);
        for (const Change& change : changes)
            change.applyTo(read.values);
        bytes = EditIniText(file.bytes, read.values);
    }
    // Written without the store's lock: the window runs while the new file reaches the disk, and
    // what it does meanwhile may read a setting. Other writers wait for the folder's turn. A
    // link's file is replaced in its own folder: the link stays.
    const auto failure = ReplacePrivateFile(target, bytes, modeFor(target, target != path));
    if (failure && !failure->inPlace)
        raiseUnwritten(path, failure->reason(), procedure);
    const QMutexLocker lock(&store().mutex);
    KnownFile& file = store().files[path];
    file.read = true;
    file.signature = signatureOf(path);
    file.target = target;
    file.bytes = bytes;
    file.values = ReadIniText(bytes).values;
    if (failure && !file.unconfirmedSaid)
        sayUnconfirmed(path, failure->reason());
    file.unconfirmedSaid = failure.has_value();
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
    write(app, {Change{keyPath(section, key), value}}, QStringLiteral("SettingsStore::save"));
}

void SettingsStore::saveAll(const QString& app, const QString& section,
                            const QList<std::pair<QString, QString>>& values) {
    QList<Value> inSection;
    inSection.reserve(values.size());
    for (const auto& [key, value] : values)
        inSection.push_back({section, key, value});
    saveAll(app, inSection);
}

void SettingsStore::saveAll(const QString& app, const QList<Value>& values) {
    if (values.isEmpty())
        return;
    std::vector<Change> changes;
    changes.reserve(size_t(values.size()));
    for (const Value& value : values)
        changes.push_back(Change{keyPath(value.section, value.key), value.value});
    write(app, changes, QStringLiteral("SettingsStore::saveAll"));
}

void SettingsStore::remove(const QString& app, const QString& section, const QString& key) {
    write(app, {Change{key.isEmpty() ? section : keyPath(section, key), std::nullopt}},
          QStringLiteral("SettingsStore::remove"));
}

} // namespace tally
