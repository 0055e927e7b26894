#pragma once

#include <QString>

namespace tally {

// True when an ordinary, not hidden file matches the path (wildcards allowed in the last part).
bool DoesFileExist(const QString& path);
// Path operations accept both "\" and "/" as separators.
QString GetParentFolder(const QString& path);
QString GetFileNameFromPath(const QString& path);
QString GetFileExtension(const QString& path);

// Delete or copy a file; on failure one "\ErrLog.log" line and false.
bool DeleteFileLogged(const QString& path);
bool CopyFileLogged(const QString& source, const QString& target);

// The program's data folder, ending with a separator; created (one level) when missing.
QString GetDataFolder();

// Starts playing a wave file and returns at once; failures go to the error log.
void PlayWaveSound(const QString& path);

QString GetLocalComputerName();
QString GetWindowsFolder();

} // namespace tally
