#pragma once

// Internal to the database layer: the private copies on which a file with a rollback journal is
// judged. Each lives in a ScratchFolder of its own in the program's private runtime folder (this
// user's alone), named "tallymaker-judged-<pid>-XXXXXX" after the process that made it; a folder
// of the temporary folder that every user may write in is never used, nor swept.

#include <QString>

namespace tally::db::detail {

// What the name of a copy's folder starts with.
QString JudgingCopyPrefix();

// Removes the copy folders that processes of this program, gone meanwhile, left in the private
// runtime folder: only a folder that holds nothing but the files a judging writes goes
// (ScratchFolder::removeStale).
void RemoveStaleJudgingCopies();

} // namespace tally::db::detail
