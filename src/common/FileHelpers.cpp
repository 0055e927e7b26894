#include "common/FileHelpers.h"

#include "common/Log.h"
#include "common/SystemFolders.h"
#include "platform/Error.h"
#include "platform/HeldFiles.h"
#include "platform/Paths.h"
#include "platform/SoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tally {

namespace {

qsizetype lastSeparator(const QString& path) {
    return std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

bool isOrdinaryVisibleFile(const QFileInfo& info) {
    return info.isFile() && !info.isHidden();
}

} // namespace

FileFailure FileFailureOf(int error) {
    switch (error) {
    case ENOENT:
        return {ErrorNumber::FileNotFound, QStringLiteral("File not found")};
    case EEXIST:
        return {ErrorNumber::FileExists, QStringLiteral("File already exists")};
    case EACCES:
    case EPERM:
    case EROFS:
        return {ErrorNumber::PermissionDenied, QStringLiteral("Permission denied")};
    default:
        return {ErrorNumber::PathFileAccess,
                QStringLiteral("Path/File access error (%1)")
                    .arg(QString::fromLocal8Bit(std::strerror(error)))};
    }
}

std::optional<FileFailure> CopyFileSafely(const QString& source, const QString& target,
                                          bool replace) {
    QFile in(source);
    if (!in.exists())
        return FileFailure{ErrorNumber::FileNotFound, QStringLiteral("File not found")};
    if (!replace && QFileInfo::exists(target))
        return FileFailureOf(EEXIST);
    // Renamed over, a file the program has open (the session, a store) would leave its folder
    // while the program goes on writing to it.
    if (IsHeldByThisProcess(target))
        return FileFailure{ErrorNumber::FileInUse, HeldFileReason()};
    const QString temporary = target + QStringLiteral(".tmcopy");
    QFile::remove(temporary);
    if (!in.copy(temporary))
        return FileFailure{in.error() == QFileDevice::PermissionsError
                               ? ErrorNumber::PermissionDenied
                               : ErrorNumber::PathFileAccess,
                           in.errorString()};
    QFile::setPermissions(temporary, QFile::permissions(source) | QFileDevice::WriteOwner);
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target);
    // link() refuses an existing target, so a file that appeared meanwhile is kept too.
    const int result = replace ? ::rename(from.constData(), to.constData())
                               : ::link(from.constData(), to.constData());
    const int error = errno;
    if (result != 0 || !replace)
        QFile::remove(temporary);
    if (result == 0)
        return std::nullopt;
    return FileFailureOf(error);
}

bool DoesFileExist(const QString& path) {
    if (path.isEmpty())
        return false;
    const QString name = GetFileNameFromPath(path);
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        QString folder = GetParentFolder(path);
        if (folder.isEmpty())
            folder = QStringLiteral(".");
        const QDir dir(folder);
        const auto entries = dir.entryInfoList({name}, QDir::Files);
        return std::any_of(entries.begin(), entries.end(), isOrdinaryVisibleFile);
    }
    return isOrdinaryVisibleFile(
        QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))));
}

bool CompanionProgramPresent() {
    const QString program = ProgramFolder();
    return DoesFileExist(JoinPath(program, QStringLiteral("DOVazevu.exe"))) ||
           DoesFileExist(JoinPath(program, QStringLiteral("Zozidu-Da.exe")));
}

QString GetParentFolder(const QString& path) {
    const qsizetype at = lastSeparator(path);
    return at < 0 ? QString() : path.left(at);
}

QString GetFileNameFromPath(const QString& path) {
    return path.mid(lastSeparator(path) + 1);
}

QString GetFileExtension(const QString& path) {
    const QString name = GetFileNameFromPath(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool DeleteFileLogged(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) == 0)
        return true;
    const FileFailure failure = FileFailureOf(errno);
    WriteErrorLog(QStringLiteral("Delete file: ") + path + QStringLiteral(" ErrNr=") +
                  QString::number(failure.number) + QStringLiteral("; ErrDesc=") +
                  failure.description);
    return false;
}

bool CopyFileLogged(const QString& source, const QString& target) {
    const auto failure = CopyFileSafely(source, target, true);
    if (!failure)
        return true;
    LogSaveFileFailure(target, *failure);
    return false;
}

void LogSaveFileFailure(const QString& target, const FileFailure& failure) {
    WriteErrorLog(QStringLiteral("Save file: ") + target + QStringLiteral(" ErrNr=") +
                  QString::number(failure.number) + QStringLiteral("; ErrDesc=") +
                  failure.description);
}

QString GetDataFolder() {
    const CSystemFolders folders;
    const QString base = folders.path(CSystemFolders::LocalAppData, true, false);
    // The user's data home need not exist yet on a fresh account (unlike the folder it stands
    // for); it is made as the XDG rules say, for the owner alone, so the folder below can be.
    if (!base.isEmpty() && !QFileInfo(base).isDir() && QDir().mkpath(base))
        QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    const QString folder = JoinPath(base, QStringLiteral("Tallymaker Control"));
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        throw TmError(ErrorNumber::PathNotFound, QStringLiteral("Path not found: ") + folder,
                      QStringLiteral("GetDataFolder"));
    return folder + QLatin1Char('/');
}

void PlayWaveSound(const QString& path) {
    if (!DoesFileExist(path)) {
        WriteErrorLog(QStringLiteral("PlayWaveSound error;  File not found: ") + path);
        return;
    }
    try {
        SoundPlayer::current().play(path);
    } catch (const TmError& e) {
        WriteErrorLog(QStringLiteral("PlayWaveSound error;  ErrNr=") + QString::number(e.number()) +
                      QStringLiteral("; ErrDesc=") + e.description());
    }
}

QString GetLocalComputerName() {
    char name[1024] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

QString GetWindowsFolder() {
    return CSystemFolders().WinDir();
}

} // namespace tally
