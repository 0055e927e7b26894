#include "platform/FileDialogs.h"

#include "platform/FileGate.h"
#include "platform/Paths.h"
#include "platform/ProcessState.h"
#include "platform/PromptService.h"
#include "platform/ScratchFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeDatabase>

#include <cerrno>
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

// Qt's file dialog keeps its history and last folder in Qt's settings shared by every Qt
// program of the user: read, they would carry another program's folders into ours; written, the
// session's folder into every other Qt dialog, which may list it by reading its files. The
// program's own dialogs keep them in a file of the program's own, "QtProject.conf" beside the
// program's settings. Qt reads and writes that file by name, following links, and would write
// the open session over a link put in its place: it works on a copy in a private scratch folder
// instead, and what it wrote goes back through the file gate, never through a link.
class DialogState {
public:
    // Before a dialog: the copy holds what the program's file holds now.
    void begin() {
        const QString real = realFile();
        QByteArray bytes;
        m_refused = false;
        if (const auto refused = CheckOwnFileName(real)) {
            m_refused = true;
            if (!m_said)
                std::fprintf(stderr,
                             "tmpro: the file dialogs' settings %s are not used: %s; the "
                             "dialogs start afresh\n",
                             QFile::encodeName(real).constData(),
                             refused->reason().toLocal8Bit().constData());
            m_said = true;
        } else if (const auto failure = TryReadFile(real, bytes, Links::Refuse);
                   failure && failure->systemError != ENOENT) {
            m_refused = true; // not read, so not written over either
        }
        m_kept = bytes;
        // Without a copy, nowhere a file can be read or made: the dialogs start afresh and keep
        // nothing.
        const bool copied = m_scratch.isValid() && !m_scratch.write(kName, bytes);
        KeepQtSettingsIn(copied ? &m_scratch : nullptr);
    }

    // After a dialog: what Qt wrote into the copy goes back into the program's file.
    void keep() {
        QByteArray bytes;
        if (m_refused || !m_scratch.isValid() || m_scratch.read(kName, bytes) || bytes == m_kept)
            return;
        MakePrivateFolder(UserConfigFolder());
        if (!ReplacePrivateFile(realFile(), bytes))
            m_kept = bytes;
    }

    static DialogState& current() {
        if (!s_current)
            s_current = std::make_unique<DialogState>();
        return *s_current;
    }

    static void reset() { s_current.reset(); }

private:
    static QString realFile() { return JoinPath(UserConfigFolder(), kName); }

    static inline const QString kName = QStringLiteral("QtProject.conf");
    static inline std::unique_ptr<DialogState> s_current;
    const ScratchFolder m_scratch{QStringLiteral("tallymaker-dialogs-")};
    QByteArray m_kept;
    bool m_refused = false;
    bool m_said = false;
};

const ProcessState::Registration dialogStateReset([] { DialogState::reset(); });

// Leaves no folder behind in its history as it goes.
class ProgramFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    ~ProgramFileDialog() override { setHistory({}); }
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
    DialogState::current().begin();
    // The dialog lists the folder it is made with at once, with Qt's own typing, in a thread of
    // its own: it is made in an empty folder, and sent to the folder asked for only once every
    // file it lists is typed by name.
    // Without a private folder for it, a folder of the system that holds no file of anyone's.
    const ScratchFolder scratch(QStringLiteral("tallymaker-empty-"));
    const QString empty = scratch.isValid() ? scratch.path() : QStringLiteral("/proc/self/fdinfo");
    std::unique_ptr<QFileDialog> dialog =
        std::make_unique<ProgramFileDialog>(parent, request.caption, empty, qtFilter);
    // Qt writes its settings as the dialog goes; they go on to the program's file then.
    QObject::connect(dialog.get(), &QObject::destroyed, [] { DialogState::current().keep(); });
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
