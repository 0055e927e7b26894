#pragma once

#include <QString>
#include <optional>

namespace tally {

// Why a file operation failed, as the run-time error numbers name it (53 file not found,
// 58 file already exists, 70 permission denied, 75 path/file access error, 76 path not found).
struct FileFailure {
    long number;
    QString description;
};

struct GateFailure;

// The failure of a system call, from its errno.
FileFailure FileFailureOf(int error);
// The failure of a road of the file gate on `path`.
FileFailure FileFailureOf(const GateFailure& failure, const QString& path);

// Copies a file through a temporary file beside the target, so that a failed copy never
// leaves a torn target. Without `replace`, an existing target is never replaced (58); a target
// the program has open (the session, a store) never is (3045, the file in use).
std::optional<FileFailure> CopyFileSafely(const QString& source, const QString& target,
                                          bool replace);

// True when an ordinary, not hidden file matches the path (wildcards allowed in the last part).
bool DoesFileExist(const QString& path);
// True when one of the companion programs ("DOVazevu.exe", "Zozidu-Da.exe") lies in the
// program folder.
bool CompanionProgramPresent();
// Path operations accept both "\" and "/" as separators.
QString GetParentFolder(const QString& path);
QString GetFileNameFromPath(const QString& path);
QString GetFileExtension(const QString& path);

// Delete or copy a file; on failure one "\ErrLog.log" line and false.
bool DeleteFileLogged(const QString& path);
bool CopyFileLogged(const QString& source, const QString& target);
// The error-log line of a file that could not be saved: "Save file: <target> ErrNr=..".
void LogSaveFileFailure(const QString& target, const FileFailure& failure);

// The program's data folder, ending with a separator; created (one level) when missing.
QString GetDataFolder();

// Starts playing a wave file and returns at once; failures go to the error log.
void PlayWaveSound(const QString& path);

QString GetLocalComputerName();
QString GetWindowsFolder();

} // namespace tally
