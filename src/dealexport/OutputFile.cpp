/*
 * Replaces a file as a whole through QSaveFile and turns a failure into a TmError.
 */
#include "dealexport/OutputFile.h"
#include "common/SaveFileMode.h"

#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace tally {

void ReplaceFileContents(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // The chain stops at the first failure, so commit is reached only after every byte was
    // accepted.
    const bool written =
        file.open(kSaveFileMode) && file.write(bytes) == bytes.size() && file.commit();
    if (written)
        return;
    if (!QFileInfo(path).absoluteDir().exists())
        throw TmError(ErrorNumber::PathNotFound, QStringLiteral("Path not found: %1").arg(path));
    throw TmError(ErrorNumber::PathFileAccess,
                  QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace tally
