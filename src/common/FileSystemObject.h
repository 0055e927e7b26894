#pragma once

#include <QString>

namespace tally {

// Path and file operations with the file-system object's semantics. Paths accept "\" and "/"
// as separators. Failures raise TmError with the run-time error numbers (53 file not found,
// 58 file already exists, 70 permission denied, 76 path not found, ...).
class FileSystemObject {
public:
    // Exactly one separator between the two; an empty folder gives the bare name.
    QString BuildPath(const QString& folder, const QString& name) const;
    // The last component; separators at the end are ignored ("/a/b/" gives "b").
    QString GetFileName(const QString& path) const;
    // The path without its last component; empty when it has no folder part.
    QString GetParentFolderName(const QString& path) const;
    // The text after the last "." of the last component; empty without one.
    QString GetExtensionName(const QString& path) const;
    bool FileExists(const QString& path) const;
    bool FolderExists(const QString& path) const;

    void CopyFile(const QString& source, const QString& target, bool overwrite) const;
    // Deletes read-only files too.
    void DeleteFile(const QString& path) const;
    // Deletes the folder with everything in it, read-only files and folders included.
    void DeleteFolder(const QString& path) const;
    // Creates one folder; its parent must exist and the folder must not.
    void CreateFolder(const QString& path) const;
};

} // namespace tally
