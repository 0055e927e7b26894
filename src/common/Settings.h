#pragma once

#include <QString>

namespace tally {

// Application name of the program's own settings.
inline const QString kSettingsApp = QStringLiteral("WTCP");

// The log folder (`LogFileLocation`); its default, the data folder followed by "Logs",
// is written back on first read. Never empty.
QString GetLogFileLocation();
// The folder of terminal profiles and the pager list (`TMProfileLocation`); created when
// nothing of that path exists.
QString GetTMProfileLocation();

} // namespace tally
