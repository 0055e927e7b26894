#include "platform/db/JudgingCopies.h"

#include "platform/Paths.h"
#include "platform/ScratchFolder.h"

namespace tally::db::detail {

namespace {

// The files a judging writes in its folder: the copy, its journal, and the files the engine may
// make beside it while it rolls the journal back.
bool isCopyFile(const QByteArray& name) {
    static const QByteArray copy = "judged.tsd";
    return name == copy || name == copy + "-journal" || name == copy + "-wal" ||
           name == copy + "-shm";
}

} // namespace

QString JudgingCopyPrefix() {
    return QStringLiteral("tallymaker-judged-");
}

void RemoveStaleJudgingCopies() {
    const RunFolder runtime = PrivateRunFolder();
    if (runtime.usable())
        ScratchFolder::removeStale(runtime.path, JudgingCopyPrefix(), isCopyFile);
}

} // namespace tally::db::detail
