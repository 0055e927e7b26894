#pragma once

#include <QFileIconProvider>
#include <QString>
#include <memory>

class QFileDialog;
class QFileSystemModel;
class QWidget;

namespace tally {

struct FileRequest;

// Types and icons of the files a file list shows, decided by the files' names alone.
//
// Qt's own provider reads the first bytes of every listed file to tell its type. Opening and
// closing any descriptor of a file drops every POSIX lock the process holds on it, SQLite's
// among them: a list of the open session's folder would leave the session unlocked, and the
// scoring program's next close of the file would delete the write-ahead log under us. The
// desktop's own dialog does the same inside our process, so it is never used.
class NameTypedFileIcons final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

    // The one provider every file list of the program uses; it holds no state, and outlives
    // every list (their gatherer threads read it until the list is gone).
    static NameTypedFileIcons& shared();
};

// A file-system model that lists folders and files without opening them.
void UseNameTypedFileIcons(QFileSystemModel& model);

// The path with "." and `extension` appended when its file name has no extension of its own, as
// a file dialog with that pattern completes a typed name: "scores" becomes "scores.pdf",
// "report.txt" stays as it is.
QString WithDefaultExtension(const QString& path, const QString& extension);

// The program's file dialog for a request: Qt's own widgets, never the desktop's dialog, with
// files typed by name. `qtFilter` is in Qt's "Description (*.ext);;..." form.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const FileRequest& request,
                                            const QString& qtFilter, bool save);

// Runs that dialog modally; the chosen path, or empty when the user cancelled.
QString RunFileDialog(const FileRequest& request, const QString& qtFilter, bool save);

} // namespace tally
