#pragma once

// Internal to the database layer: the private copies on which a file with a rollback journal is
// judged. Each lives in a folder of its own in the program's private runtime folder (this
// user's alone), named "tallymaker-judged-<pid>-XXXXXX" after the process that made it; a folder
// of the temporary folder that every user may write in is never used, nor swept.

#include <QString>
#include <memory>

class QTemporaryDir;

namespace tally::db::detail {

// A new folder for one judging's copy, removed with its files as this goes.
class JudgingCopyFolder {
public:
    JudgingCopyFolder();
    ~JudgingCopyFolder();
    JudgingCopyFolder(const JudgingCopyFolder&) = delete;
    JudgingCopyFolder& operator=(const JudgingCopyFolder&) = delete;

    bool isValid() const;
    // Why there is no folder: no private runtime folder, or the folder could not be made.
    QString errorString() const;
    QString filePath(const QString& name) const;

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_problem;
};

// Removes the copy folders that processes of this program, gone meanwhile, left in the private
// runtime folder. Only a real folder (not a link) of this user named as a copy folder, holding
// nothing but plain files of the names a judging writes, goes; whatever else lies there, under
// whatever name, is left as it is, and no link is followed at any depth. A living process's
// folder stays.
void RemoveStaleJudgingCopies();

} // namespace tally::db::detail
