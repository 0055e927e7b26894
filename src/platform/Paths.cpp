#include "platform/Paths.h"

#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/GroupMembers.h"
#include "platform/PlatformState.h"
#include "platform/PostedMessages.h"
#include "platform/ProcessState.h"
#include "platform/ScratchFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tally {

QString JoinPath(const QString& folder, const QString& name) {
    QString tail = name;
    tail.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    QString head = folder;
    head.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (head.size() > 1 && head.endsWith(QLatin1Char('/')))
        head.chop(1);
    if (head.isEmpty())
        return tail;
    if (tail.isEmpty())
        return head;
    if (head == QLatin1String("/"))
        return head + tail;
    return head + QLatin1Char('/') + tail;
}

QString UserConfigFolder() {
    return JoinPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                    QStringLiteral("Tallymaker Control"));
}

QString UserDataRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool trustedOwner(uid_t owner) {
    return owner == 0 || owner == ::geteuid();
}

// Why another user could rename or replace an entry of the real folder `folder` (no link on its
// way): the folder or one above it belongs to another user, or others may write in it without
// the sticky bit. Empty when none can. `checked` holds the folders already found sound.
QString realWayProblem(const QByteArray& folder, QSet<QByteArray>& checked) {
    for (QByteArray way = folder; !way.isEmpty();) {
        if (checked.contains(way))
            return {};
        struct stat status {};
        const QString name = QString::fromLocal8Bit(way);
        if (::lstat(way.constData(), &status) != 0)
            return name + QStringLiteral(": ") + systemReason(errno);
        if (!trustedOwner(status.st_uid))
            return name + QStringLiteral(": a folder on the way belongs to another user (uid ") +
                   QString::number(status.st_uid) + QLatin1Char(')');
        // The sticky bit leaves each entry to its owner alone: another user's write there
        // cannot rename or replace this user's folder below.
        if ((status.st_mode & S_ISVTX) == 0)
            if (const QString right = OthersWriteRight(way, status); !right.isEmpty())
                return name +
                       QStringLiteral(": others may rename what a folder on the way holds (%1)")
                           .arg(right);
        checked.insert(way);
        if (way == "/")
            break;
        const qsizetype slash = way.lastIndexOf('/');
        way = slash > 0 ? way.left(slash) : QByteArray("/");
    }
    return {};
}

// Why another user could change what the absolute `path` names on its way to its last part:
// each folder it passes through is checked where it really is, links followed, and a link on
// the way must be this user's or the system's. Empty when no one else can.
QString wayProblem(const QByteArray& path) {
    QList<QByteArray> parts = path.split('/');
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QSet<QByteArray> checked;
    QByteArray way("/");
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (i > 0 && parts[i].isEmpty())
            continue;
        if (i > 0)
            way += (way == "/" ? QByteArray() : QByteArray("/")) + parts[i];
        struct stat status {};
        if (::lstat(way.constData(), &status) == 0 && S_ISLNK(status.st_mode) &&
            !trustedOwner(status.st_uid))
            return QString::fromLocal8Bit(way) +
                   QStringLiteral(": a link on the way belongs to another user (uid ") +
                   QString::number(status.st_uid) + QLatin1Char(')');
        char real[PATH_MAX];
        if (::realpath(way.constData(), real) == nullptr)
            return QString::fromLocal8Bit(way) + QStringLiteral(": ") + systemReason(errno);
        const QString problem = realWayProblem(QByteArray(real), checked);
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

// Why `folder` is no private folder of this user (no absolute path, a symbolic link, another
// user's, one that others may write in, or one on a way others can change); empty when it is
// one.
QString privacyProblem(const QString& folder) {
    if (!folder.startsWith(QLatin1Char('/')))
        return QLatin1Char('"') + folder + QStringLiteral("\": not an absolute path");
    const QByteArray path = folder.toLocal8Bit();
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return folder + QStringLiteral(": ") + systemReason(errno);
    if (!S_ISDIR(status.st_mode))
        return folder + QStringLiteral(": not a folder");
    if (status.st_uid != ::geteuid())
        return folder + QStringLiteral(": the folder belongs to another user (uid ") +
               QString::number(status.st_uid) + QLatin1Char(')');
    const QString way = wayProblem(path);
    if (!way.isEmpty())
        return folder + QStringLiteral(": ") + way;
    // The program's files lie in the folder itself: a sticky bit would keep them from another
    // user's rename, but not a name taken before the program makes its file.
    if ((status.st_mode & S_IWOTH) != 0)
        return folder + QStringLiteral(": anyone may write in the folder");
    if (const QString right = OthersWriteRight(path, status); !right.isEmpty())
        return folder + QStringLiteral(": others may write in the folder (%1)").arg(right);
    return {};
}

// The meeting point: "run" in the program's data folder, made when missing and kept at 0700
// through its descriptor.
RunFolder ownRunFolder() {
    QString data;
    try {
        data = DataFolder();
    } catch (const TmError& error) {
        return {{}, error.description()};
    }
    return PrivateFolder(JoinPath(data, QStringLiteral("run")));
}

struct SaidProblems {
    QMutex mutex;
    QSet<QString> said;
};

SaidProblems& saidProblems() {
    static SaidProblems instance;
    return instance;
}

const ProcessState::Registration saidProblemsReset([] {
    const QMutexLocker lock(&saidProblems().mutex);
    saidProblems().said.clear();
});

} // namespace

QString OwnFolderProblem(const QString& folder) {
    return privacyProblem(folder);
}

RunFolder PrivateFolder(const QString& folder) {
    // A link or a folder others may write in is left as it is, and refused below.
    if (const auto failure = MakePrivateFolder(folder);
        failure && failure->systemError != ELOOP && failure->systemError != EPERM)
        return {{}, folder + QStringLiteral(": ") + failure->reason()};
    const QString problem = privacyProblem(folder);
    if (!problem.isEmpty())
        return {{}, problem};
    return {folder, {}};
}

QString FolderNotUsedText(const QString& problem, FolderUse use) {
    // In the director's language where a layer above gives the words.
    const auto words = [](const char* english) {
        return QCoreApplication::translate("Paths", english);
    };
    QString off;
    switch (use) {
    case FolderUse::DataFiles:
        off = words("The logs are not written, and the uploads to the app server, the records "
                    "given up and the director calls are kept in memory only, lost when the "
                    "program ends.") +
              QLatin1Char(' ') +
              words("The terminal profiles, the pager list and the live-ranking page are kept in a "
                    "folder of this run's own, lost when the program ends.");
        break;
    case FolderUse::Meeting:
        off = words("Nothing keeps a second copy of the program out, the serial ports are not "
                    "locked against other copies, and the concurrent instance does not share "
                    "the pager.");
        break;
    case FolderUse::Settings:
        off = words("No setting is saved: what is changed is lost when the program ends.");
        break;
    }
    return words("A folder of the program's is not used (%1). %2").arg(problem, off);
}

void SayFolderNotUsed(const QString& problem, FolderUse use) {
    const QString text = FolderNotUsedText(problem, use);
    {
        const QMutexLocker lock(&saidProblems().mutex);
        if (saidProblems().said.contains(text))
            return;
        saidProblems().said.insert(text);
    }
    // Where the director looks: a box that nothing waits for (without a display, a line).
    NoticeFromAnyThread(text, PromptIcon::Exclamation);
}

QString DataFolderName() {
    return JoinPath(UserDataRoot(), QStringLiteral("Tallymaker Control"));
}

QString DataFolder() {
    const QString base = UserDataRoot();
    // The user's data home need not exist yet on a fresh account (unlike the folder it stands
    // for); it is made as the XDG rules say, for the owner alone, so the folder below can be.
    if (!base.isEmpty() && !QFileInfo(base).isDir())
        MakePrivateFolder(base);
    const QString folder = DataFolderName();
    // Readable by others (a page a web server shows lies below it), writable by its owner alone.
    if (MakeFolder(folder, S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH) ||
        !QFileInfo(folder).isDir())
        throw TmError(ErrorNumber::PathNotFound, QStringLiteral("Path not found: ") + folder,
                      QStringLiteral("GetDataFolder"));
    return folder;
}

QString OwnDataFolder() {
    QString problem;
    try {
        const QString folder = DataFolder();
        problem = OwnFolderProblem(folder);
        if (problem.isEmpty())
            return folder;
    } catch (const TmError& error) {
        problem = error.description();
    }
    SayFolderNotUsed(problem, FolderUse::DataFiles);
    return {};
}

namespace {

const QString kRunsOwnPrefix = QStringLiteral("tallymaker-kept-");

// Guards Platform.runsOwnFolder: the pager's thread reads its list too.
QMutex& runsOwnFolderMutex() {
    static QMutex mutex;
    return mutex;
}

// The folder of this run's own, made at the first ask: a new folder for this user alone in the
// temporary folder, whose sticky bit leaves it to its owner.
QString runsOwnFolder() {
    const QMutexLocker lock(&runsOwnFolderMutex());
    // One that could not be made is tried again: the temporary folder may have room by now.
    if (!Platform.runsOwnFolder || !Platform.runsOwnFolder->isValid())
        Platform.runsOwnFolder =
            std::make_shared<const ScratchFolder>(QDir::tempPath(), kRunsOwnPrefix);
    const ScratchFolder& folder = *Platform.runsOwnFolder;
    if (!folder.isValid())
        return {};
    if (!OwnFolderProblem(folder.path()).isEmpty())
        return {};
    return folder.path();
}

bool inFolder(const QString& path, const QString& folder) {
    const QString clean = QDir::cleanPath(path);
    return clean == folder || clean.startsWith(folder + QLatin1Char('/'));
}

} // namespace

QString KeptPlace(const QString& path) {
    const QString data = DataFolderName();
    if (!inFolder(path, data) || !OwnDataFolder().isEmpty())
        return path;
    const QString folder = runsOwnFolder();
    if (folder.isEmpty())
        throw TmError(ErrorNumber::PathNotFound,
                      QStringLiteral("Path not found: %1 (and no folder of this run's own can "
                                     "be made in %2)")
                          .arg(data, QDir::tempPath()),
                      QStringLiteral("KeptPlace"));
    return JoinPath(folder, QDir::cleanPath(path).mid(data.size()));
}

bool KeptForThisRunOnly(const QString& path) {
    const QMutexLocker lock(&runsOwnFolderMutex());
    const ScratchFolder* const folder = Platform.runsOwnFolder.get();
    return folder && folder->isValid() && inFolder(path, folder->path());
}

RunFolder PrivateRunFolder() {
    return ownRunFolder();
}

QString SingleCopyLockPath(const RunFolder& folder) {
    return folder.usable() ? folder.path + QStringLiteral("/tallymaker-control.lock") : QString();
}

QString ProgramFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

} // namespace tally
