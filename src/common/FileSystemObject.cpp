#include "common/FileSystemObject.h"

#include "common/FileHelpers.h"
#include "platform/Error.h"
#include "platform/Paths.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tally {

namespace {

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

QString withoutTrailingSeparators(const QString& path) {
    qsizetype end = path.size();
    while (end > 1 && isSeparator(path[end - 1]))
        --end;
    return path.left(end);
}

QString native(const QString& path) {
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

[[noreturn]] void raise(const FileFailure& failure, const QString& procedure, const QString& path) {
    throw TmError(failure.number, failure.description + QStringLiteral(": ") + path, procedure);
}

[[noreturn]] void raiseErrno(const QString& procedure, const QString& path) {
    raise(FileFailureOf(errno), procedure, path);
}

} // namespace

QString FileSystemObject::BuildPath(const QString& folder, const QString& name) const {
    return JoinPath(folder, name);
}

QString FileSystemObject::GetFileName(const QString& path) const {
    return GetFileNameFromPath(withoutTrailingSeparators(path));
}

QString FileSystemObject::GetParentFolderName(const QString& path) const {
    const QString trimmed = withoutTrailingSeparators(path);
    const QString parent = GetParentFolder(trimmed);
    if (parent.isEmpty() && !trimmed.isEmpty() && isSeparator(trimmed[0]) && trimmed.size() > 1)
        return trimmed.left(1); // a name in the root folder
    return parent;
}

QString FileSystemObject::GetExtensionName(const QString& path) const {
    return GetFileExtension(GetFileName(path));
}

bool FileSystemObject::FileExists(const QString& path) const {
    return QFileInfo(native(path)).isFile();
}

bool FileSystemObject::FolderExists(const QString& path) const {
    return QFileInfo(native(path)).isDir();
}

void FileSystemObject::CopyFile(const QString& source, const QString& target,
                                bool overwrite) const {
    if (const auto failure = CopyFileSafely(native(source), native(target), overwrite))
        raise(*failure, QStringLiteral("CopyFile"), target);
}

void FileSystemObject::DeleteFile(const QString& path) const {
    if (::unlink(QFile::encodeName(native(path)).constData()) != 0)
        raiseErrno(QStringLiteral("DeleteFile"), path);
}

void FileSystemObject::DeleteFolder(const QString& path) const {
    const QString folder = native(path);
    if (!QFileInfo(folder).isDir())
        raise({ErrorNumber::PathNotFound, QStringLiteral("Path not found")},
              QStringLiteral("DeleteFolder"), path);
    // A folder without write permission keeps its files; open every one up first.
    const auto openUp = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(folder, QFile::permissions(folder) | openUp);
    QDirIterator folders(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QString sub = folders.next();
        QFile::setPermissions(sub, QFile::permissions(sub) | openUp);
    }
    if (!QDir(folder).removeRecursively())
        raise({ErrorNumber::PermissionDenied, QStringLiteral("Permission denied")},
              QStringLiteral("DeleteFolder"), path);
}

void FileSystemObject::CreateFolder(const QString& path) const {
    if (::mkdir(QFile::encodeName(native(path)).constData(), 0777) != 0) {
        if (errno == ENOENT)
            raise({ErrorNumber::PathNotFound, QStringLiteral("Path not found")},
                  QStringLiteral("CreateFolder"), path);
        raiseErrno(QStringLiteral("CreateFolder"), path);
    }
}

} // namespace tally
