#pragma once

// What another process sees of the locks this process holds on a database file, and the
// program's file lists waited on until they have looked at every entry of a folder: a file list
// that opened and closed a listed database file would have dropped those locks.

#include <QString>
#include <functional>
#include <sys/stat.h>

class QFileSystemModel;
class QFileDialog;

namespace tally {
struct FileRequest;
}

namespace tmtest {

// Whether this process holds the database engine's read lock on the database file at `path`
// (held for as long as a connection in write-ahead-log mode is open), and on its index file
// beside it, as another process asks: a child process queries the locks with F_GETLK.
bool HoldsDatabaseLocks(const QString& path);

// What the file system says of a file, taken without opening it: equal before and after when
// nothing wrote to the file, changed its mode, linked or replaced it.
struct FileStatus {
    struct stat status {};
    bool exists = false;
    bool operator==(const FileStatus& other) const;
};
FileStatus StatusOf(const QString& path);

// Runs the event loop until `model` has listed `folder` and typed each of its entries, so that
// everything the list does with the folder's files has been done.
void WaitUntilListed(QFileSystemModel& model, const QString& folder);

// The program's own file dialog for the request, shown offscreen: once it has listed the
// folder it opened in, `whileOpen` runs, and the dialog is cancelled.
void ShowFileDialogUntilListed(const tally::FileRequest& request, bool save,
                               const std::function<void(QFileDialog&)>& whileOpen);

} // namespace tmtest
