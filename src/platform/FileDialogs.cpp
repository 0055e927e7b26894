#include "platform/FileDialogs.h"

#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/ProcessState.h"
#include "platform/PromptService.h"
#include "platform/ScratchFolder.h"
#include "platform/SettingsStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeDatabase>

#include <cstdio>
#include <memory>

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

namespace {

// Qt's file dialog keeps its state (the side bar's folders and width, the list's columns and
// view, the last folder) in Qt's settings, which every Qt program of the user shares, and writes
// them as it goes: read, they would carry another program's folders into ours; written, the
// session's folder into every other Qt dialog, and each write waits for the disk twice on the
// window's thread. Qt's settings are put where nothing is read or written, and the program's
// dialogs keep their state in the program's own settings store instead, whose saves reach the
// disk off the window's thread.
class DialogState {
public:
    static void restore(QFileDialog& dialog) {
        KeepNoQtSettings();
        const QByteArray kept =
            QByteArray::fromBase64(SettingsStore::get(kApp, kSection, kKey).toLatin1(),
                                   QByteArray::AbortOnBase64DecodingErrors);
        if (!kept.isEmpty())
            dialog.restoreState(kept);
    }

    // Saved only when it changed; a save that fails leaves the next dialog as this one began.
    static void keep(const QFileDialog& dialog) {
        const QString state = QString::fromLatin1(dialog.saveState().toBase64());
        try {
            if (state != SettingsStore::get(kApp, kSection, kKey))
                SettingsStore::save(kApp, kSection, kKey, state);
        } catch (const TmError& error) {
            std::fprintf(stderr, "tmpro: the file dialogs' state is not kept: %s\n",
                         error.description().toLocal8Bit().constData());
        }
    }

private:
    static inline const QString kApp = QStringLiteral("FileDialogs");
    static inline const QString kSection = QStringLiteral("FileDialog");
    static inline const QString kKey = QStringLiteral("State");
};

// Leaves no folder behind in its history as it goes, and keeps its state (DialogState).
class ProgramFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    ~ProgramFileDialog() override {
        setHistory({});
        DialogState::keep(*this);
    }
};

// The empty folder the dialog was made in is gone as it opens: going back into it would show
// an empty list and let a file be saved where none can be. Back is not offered from the
// first folder shown, and a dialog that reaches the empty folder all the same returns.
void keepOutOfEmptyFolder(QFileDialog& dialog, const QString& empty, const QString& shown) {
    auto* back = dialog.findChild<QAbstractButton*>(QStringLiteral("backButton"));
    if (back)
        back->setEnabled(false);
    const auto leave = [&dialog, empty, shown, back] {
        if (QDir::cleanPath(dialog.directory().absolutePath()) != empty)
            return;
        dialog.setDirectory(shown);
        if (back)
            back->setEnabled(false);
    };
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, leave);
    if (auto* model = dialog.findChild<QFileSystemModel*>())
        QObject::connect(model, &QFileSystemModel::rootPathChanged, &dialog, leave,
                         Qt::QueuedConnection);
}

} // namespace

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const FileRequest& request,
                                            const QString& qtFilter, bool save) {
    // The dialog lists the folder it is made with at once, with Qt's own typing, in a thread of
    // its own: it is made in an empty folder, and sent to the folder asked for only once every
    // file it lists is typed by name.
    // Without a private folder for it, a folder of the system that holds no file of anyone's.
    const ScratchFolder scratch(QStringLiteral("tallymaker-empty-"));
    const QString empty = scratch.isValid() ? scratch.path() : QStringLiteral("/proc/self/fdinfo");
    std::unique_ptr<QFileDialog> dialog =
        std::make_unique<ProgramFileDialog>(parent, request.caption, empty, qtFilter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setIconProvider(&NameTypedFileIcons::shared());
    DialogState::restore(*dialog);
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
    const QString shown =
        QDir::cleanPath(folder.isDir() && !start.isEmpty() ? folder.absoluteFilePath() : fallback);
    dialog->setDirectory(shown);
    if (!asked.isDir() && !request.fileName.isEmpty())
        dialog->selectFile(asked.fileName());
    // The folders list offers no folder visited before, the empty one least of all.
    dialog->setHistory({});
    keepOutOfEmptyFolder(*dialog, QDir::cleanPath(empty), shown);
    return dialog;
}

QString RunFileDialog(const FileRequest& request, const QString& qtFilter, bool save) {
    const std::unique_ptr<QFileDialog> dialog =
        MakeFileDialog(QApplication::activeWindow(), request, qtFilter, save);
    if (RunModal(*dialog) != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty())
        return {};
    lastFolder = QFileInfo(chosen.constFirst()).absolutePath();
    return chosen.constFirst();
}

QString WithDefaultExtension(const QString& path, const QString& extension) {
    if (extension.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + extension;
}

} // namespace tally
