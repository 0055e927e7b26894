#pragma once

#include <QByteArray>
#include <QString>

namespace tally {

// Writes the bytes to a temporary file beside the target and renames it into place, so that a
// failed write never leaves a truncated file where a good one was. Raises TmError naming the
// file: 76 when its folder does not exist, 75 when it cannot be written.
void ReplaceFileContents(const QString& path, const QByteArray& bytes);

} // namespace tally
