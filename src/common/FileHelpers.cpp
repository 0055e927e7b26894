/*
 * File and path helpers that turn failures of the file gate into the run-time error numbers. A
 * gate failure or errno becomes a FileFailure through FileFailureOf; CopyFileSafely hands it to
 * its caller, while the Logged functions write it to the error log and return false. The path
 * functions work on the text alone and share lastSeparator, so both separators count alike
 * everywhere.
 */
#include "common/FileHelpers.h"

#include "common/Log.h"
#include "common/SystemFolders.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/HeldFiles.h"
#include "platform/Paths.h"
#include "platform/SoundPlayer.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tally {

namespace {

// -1 when there is no separator. GetFileNameFromPath relies on that: -1 + 1 = 0 takes the whole
// text.
qsizetype lastSeparator(const QString& path) {
    return std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

bool isOrdinaryVisibleFile(const QFileInfo& info) {
    return info.isFile() && !info.isHidden();
}

} // namespace

// ENOENT is reported as a missing file; callers that work on folders turn it into "Path not found"
// themselves. Codes without a case of their own, such as a full disk, keep the system's message in
// the description.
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

FileFailure FileFailureOf(const GateFailure& failure, const QString& path) {
    // A held file is asked about first, because its error names the program itself as the holder
    // and leaves systemError out of account.
    if (failure.held)
        return {ErrorNumber::FileInUse, QStringLiteral("the program has %1 open").arg(path)};
    return FileFailureOf(failure.systemError);
}

// For a held file the description names the source if this process holds it, otherwise the target.
// If both are held, the source is named.
std::optional<FileFailure> CopyFileSafely(const QString& source, const QString& target,
                                          bool replace) {
    // The caller names both files.
    if (const auto failure = CopyFile(source, target, replace, Links::Follow))
        return FileFailureOf(*failure,
                             failure->held && IsHeldByThisProcess(source) ? source : target);
    return std::nullopt;
}

bool DoesFileExist(const QString& path) {
    if (path.isEmpty())
        return false;
    const QString name = GetFileNameFromPath(path);
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        // A pattern without a folder part, such as "*.txt", is looked up in the current folder.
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

// Both "b" and "/b" give the empty text, since the separator itself is cut off;
// FileSystemObject::GetParentFolderName tells the two apart.
QString GetParentFolder(const QString& path) {
    const qsizetype at = lastSeparator(path);
    return at < 0 ? QString() : path.left(at);
}

QString GetFileNameFromPath(const QString& path) {
    return path.mid(lastSeparator(path) + 1);
}

// Only the last component is searched, so "a.b/c" has no extension, and ".profile" gives
// "profile".
QString GetFileExtension(const QString& path) {
    const QString name = GetFileNameFromPath(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool DeleteFileLogged(const QString& path) {
    const auto removed = RemoveFile(path);
    if (!removed)
        return true;
    const FileFailure failure = FileFailureOf(*removed, path);
    WriteErrorLog(QStringLiteral("Delete file: ") + path + QStringLiteral(" ErrNr=") +
                  QString::number(failure.number) + QStringLiteral("; ErrDesc=") +
                  failure.description);
    return false;
}

// Replaces an existing target.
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
    return DataFolder() + QLatin1Char('/');
}

void PlayWaveSound(const QString& path) {
    if (!DoesFileExist(path)) {
        WriteErrorLog(QStringLiteral("PlayWaveSound error;  File not found: ") + path);
        return;
    }
    // A sound that raises TmError costs one log line; the caller goes on as if it had played.
    try {
        SoundPlayer::current().play(path);
    } catch (const TmError& e) {
        WriteErrorLog(QStringLiteral("PlayWaveSound error;  ErrNr=") + QString::number(e.number()) +
                      QStringLiteral("; ErrDesc=") + e.description());
    }
}

QString GetLocalComputerName() {
    // gethostname need not terminate a name it had to cut. The zeroed buffer, offered one byte
    // short, keeps a terminating zero in any case.
    char name[1024] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

QString GetWindowsFolder() {
    return CSystemFolders().WinDir();
}

} // namespace tally
