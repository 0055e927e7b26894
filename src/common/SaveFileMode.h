#pragma once

#include <QIODevice>

namespace tally {

// How a QSaveFile is opened for writing: unbuffered, so that a short write (a full disk, a size
// limit) shows in write()'s count and fails the commit; a buffered flush inside commit() loses it
// and renames the short file over the good one.
inline constexpr QIODevice::OpenMode kSaveFileMode = QIODevice::WriteOnly | QIODevice::Unbuffered;

} // namespace tally
