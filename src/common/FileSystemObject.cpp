/*
 * Offers the path and file helpers as methods that raise TmError instead of returning a failure.
 * The path methods first trim trailing separators and then use the text functions of FileHelpers;
 * the file methods convert "\" to "/" before they touch the disk. Failures leave through raise,
 * which carries the method's name and the path as the caller wrote it.
 */
#include "common/FileSystemObject.h"

#include "common/FileHelpers.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <cerrno>

namespace tally {

namespace {

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Stops at one character, so that the root "/" is not trimmed to nothing; "/a/b//" becomes "/a/b".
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
    // For "/b" the plain parent is empty, as it is for "b"; the leading separator shows that the
    // root is meant, and "/" is returned. The root itself has no parent and gives the empty text.
    if (parent.isEmpty() && !trimmed.isEmpty() && isSeparator(trimmed[0]) && trimmed.size() > 1)
        return trimmed.left(1); // a name in the root folder
    return parent;
}

QString FileSystemObject::GetExtensionName(const QString& path) const {
    return GetFileExtension(GetFileName(path));
}

bool FileSystemObject::FileExists(const QString& path) const {
    // Hidden files count here, unlike in DoesFileExist; wildcards are not expanded.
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
    if (const auto failure = RemoveFile(native(path)))
        raise(FileFailureOf(*failure, path), QStringLiteral("DeleteFile"), path);
}

void FileSystemObject::DeleteFolder(const QString& path) const {
    const QString folder = native(path);
    // Checked first, so that a missing path or an ordinary file gives "Path not found" and nothing
    // is deleted.
    if (!QFileInfo(folder).isDir())
        raise({ErrorNumber::PathNotFound, QStringLiteral("Path not found")},
              QStringLiteral("DeleteFolder"), path);
    // EACCES is answered before the held flag is looked at; every other failure goes through
    // FileFailureOf.
    if (const auto failure = RemoveFolderTree(folder))
        raise(failure->systemError == EACCES
                  ? FileFailure{ErrorNumber::PermissionDenied, QStringLiteral("Permission denied")}
                  : FileFailureOf(*failure, path),
              QStringLiteral("DeleteFolder"), path);
}

void FileSystemObject::CreateFolder(const QString& path) const {
    if (const auto failure = MakeNewFolder(native(path), 0777)) {
        // ENOENT means here that the parent folder is missing; FileFailureOf would call it "File
        // not found". A folder that already exists goes on to the general mapping.
        if (failure->systemError == ENOENT)
            raise({ErrorNumber::PathNotFound, QStringLiteral("Path not found")},
                  QStringLiteral("CreateFolder"), path);
        raise(FileFailureOf(failure->systemError), QStringLiteral("CreateFolder"), path);
    }
}

} // namespace tally
