#include "platform/FileDialogs.h"

#include "platform/ProcessState.h"
#include "platform/PromptService.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QTemporaryDir>

namespace tally {

namespace {

// Only the extension counts: a file whose name says nothing is of the default type, never
// looked into.
QMimeType mimeTypeByName(const QFileInfo& info) {
    static const QMimeDatabase mimeTypes;
    return mimeTypes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}

// The folder of the last file chosen: where a dialog asked for no folder starts, as Qt's own
// dialogs do.
QString lastFolder;
const ProcessState::Registration lastFolderReset([] { lastFolder.clear(); });

} // namespace

QIcon NameTypedFileIcons::icon(const QFileInfo& info) const {
    if (info.isRoot())
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    const QMimeType mime = mimeTypeByName(info);
    const QIcon themed =
        QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    return themed.isNull() ? icon(File) : themed;
}

QString NameTypedFileIcons::type(const QFileInfo& info) const {
    if (info.isRoot())
        return QApplication::translate("QAbstractFileIconProvider", "Drive");
    if (info.isDir())
        return QApplication::translate("QAbstractFileIconProvider", "Folder");
    const QMimeType mime = mimeTypeByName(info);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

NameTypedFileIcons& NameTypedFileIcons::shared() {
    static NameTypedFileIcons provider;
    return provider;
}

void UseNameTypedFileIcons(QFileSystemModel& model) {
    model.setIconProvider(&NameTypedFileIcons::shared());
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const FileRequest& request,
                                            const QString& qtFilter, bool save) {
    // The dialog lists the folder it is made with at once, with Qt's own typing, in a thread of
    // its own: it is made in an empty folder, and sent to the folder asked for only once every
    // file it lists is typed by name.
    const QTemporaryDir empty;
    auto dialog = std::make_unique<QFileDialog>(parent, request.caption, empty.path(), qtFilter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setIconProvider(&NameTypedFileIcons::shared());
    if (save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    const QString start =
        request.fileName.isEmpty() ? request.folder : request.folder + '/' + request.fileName;
    const QFileInfo asked(start);
    const QFileInfo folder(asked.isDir() ? start : asked.absolutePath());
    const QString fallback = QFileInfo(lastFolder).isDir() ? lastFolder : QDir::currentPath();
    dialog->setDirectory(folder.isDir() && !start.isEmpty() ? folder.absoluteFilePath() : fallback);
    if (!asked.isDir() && !request.fileName.isEmpty())
        dialog->selectFile(asked.fileName());
    // Going back would lead to the empty folder, gone by then.
    dialog->setHistory({});
    return dialog;
}

QString RunFileDialog(const FileRequest& request, const QString& qtFilter, bool save) {
    const std::unique_ptr<QFileDialog> dialog =
        MakeFileDialog(QApplication::activeWindow(), request, qtFilter, save);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty())
        return {};
    lastFolder = QFileInfo(chosen.constFirst()).absolutePath();
    return chosen.constFirst();
}

} // namespace tally
