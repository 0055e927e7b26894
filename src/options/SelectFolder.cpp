/*
 * Lets the user pick a folder from a volume list and a folder tree, and keeps the choice in one
 * string that outlives the dialog. Form_Load must run first: it fills the volume list and shows
 * the starting folder. A volume choice or a move in the tree then ends in Dir1_Change, which keeps
 * m_folder, the tree and the label in step. Only cmdClose_Click copies m_folder to the shared
 * string.
 */
#include "options/SelectFolder.h"

#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "platform/FileDialogs.h"
#include "platform/ProcessState.h"
#include "platform/PromptService.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

namespace tally {

namespace {

class MountedVolumes final : public VolumeSource {
public:
    QStringList volumes() const override {
        QStringList roots;
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
            // Several mounts can report the same root path; the list takes it once.
            if (volume.isValid() && !roots.contains(volume.rootPath()))
                roots << volume.rootPath();
        }
        roots.sort();
        // Sorting alone does not ensure that the file system root leads, so it is taken out and
        // put back in front. This also adds it when the system did not report it.
        const QString root = QDir::rootPath();
        roots.removeAll(root);
        roots.prepend(root);
        return roots;
    }
    bool isReadable(const QString& root) const override {
        const QStorageInfo volume(root);
        return volume.isValid() && volume.isReady() && QFileInfo(root).isReadable();
    }
};

// Shared by all instances of the dialog, as pub_strFolder() hands out a reference to it. The
// registered reset empties it, after which the dialog starts in the home folder.
QString storedFolder;
const ProcessState::Registration storedFolderReset([] { storedFolder.clear(); });

} // namespace

VolumeSource& VolumeSource::fallback() {
    static MountedVolumes volumes;
    return volumes;
}

QString& frmSelectFolder::pub_strFolder() {
    return storedFolder;
}

frmSelectFolder::frmSelectFolder(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSelectFolder"));
    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    m_model = new QFileSystemModel(this);
    UseNameTypedFileIcons(*m_model);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    Dir1 = new QTreeView(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setModel(m_model);
    // Column 0 holds the name; the other columns of the file model are hidden.
    for (int column = 1; column < m_model->columnCount(); ++column)
        Dir1->hideColumn(column);
    Dir1->setHeaderHidden(true);
    lblFolder = new QLabel(this);
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    cmdClose = new QPushButton(this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Drive1);
    layout->addWidget(Dir1);
    layout->addWidget(lblFolder);
    layout->addLayout(buttons);

    // The activated signal comes from the user's choice only, so the setCurrentIndex calls in this
    // class do not start Drive1_Change again.
    connect(Drive1, &QComboBox::activated, this, [this](int index) { Drive1_Change(index); });
    // The current folder is the choice, however it became current: a click, the arrow keys,
    // typing its name.
    connect(Dir1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid())
                    Dir1_Change(m_model->filePath(index));
            });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
}

void frmSelectFolder::Form_Load() {
    setWindowTitle(RemoveAccelerator(GetText(24)));
    cmdClose->setText(GetText(3));
    m_volumes = VolumeSource::current().volumes();
    Drive1->clear();
    Drive1->addItems(m_volumes);
    m_lastGoodVolume = -1;
    const QString start = pub_strFolder();
    // A stored path that is gone or names a file falls back to the home folder.
    const bool exists = !start.isEmpty() && QFileInfo(start).isDir();
    const QString folder = QDir::cleanPath(exists ? start : QDir::homePath());
    // The tree must have its volume as root before Dir1_Change selects the folder in it.
    selectVolumeOf(folder);
    Dir1_Change(folder);
}

int frmSelectFolder::exec() {
    return RunModal(*this);
}

void frmSelectFolder::selectVolumeOf(const QString& path) {
    // The volume is the longest root that holds the path.
    int best = -1;
    for (int i = 0; i < m_volumes.size(); ++i) {
        const QString root = m_volumes.at(i);
        // The closing slash keeps a root from matching a sibling with a longer name: /media/usb
        // holds /media/usb/a but not /media/usb2. The root "/" already ends in one.
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        const bool holds = path == root || path.startsWith(prefix);
        // With the roots "/" and "/media/usb", the path /media/usb/a fits both and the longer
        // second root wins.
        if (holds && (best < 0 || root.size() > m_volumes.at(best).size()))
            best = i;
    }
    Drive1->setCurrentIndex(best);
    m_lastGoodVolume = best;
    if (best >= 0)
        showVolume(m_volumes.at(best));
}

void frmSelectFolder::showVolume(const QString& root) {
    // setRootPath returns the model index of the root, which the view needs to show that volume's
    // folders alone.
    Dir1->setRootIndex(m_model->setRootPath(root));
}

void frmSelectFolder::Drive1_Change(int index) {
    if (index < 0 || index >= m_volumes.size())
        return;
    const QString root = m_volumes.at(index);
    if (!VolumeSource::current().isReadable(root)) {
        MsgBox(GetText(1105), PromptButtons::Ok, PromptIcon::Critical);
        // The user's choice has already moved the list, so it is set back; the tree and m_folder
        // have not changed yet.
        Drive1->setCurrentIndex(m_lastGoodVolume);
        return;
    }
    m_lastGoodVolume = index;
    Drive1->setCurrentIndex(index);
    showVolume(root);
    Dir1_Change(root);
}

void frmSelectFolder::Dir1_Change(const QString& path) {
    m_folder = QDir::cleanPath(path);
    const QModelIndex index = m_model->index(m_folder);
    // Setting the current index raises currentChanged, which calls this method again. The inner
    // call finds the index already current and stops there. A path the model does not know leaves
    // the tree alone, but still becomes m_folder and the label.
    if (index.isValid() && index != Dir1->currentIndex()) {
        Dir1->setCurrentIndex(index);
        // Opens the folders above it, so that the tree shows the folder it names.
        Dir1->scrollTo(index);
    }
    lblFolder->setText(GetText(1511) + QStringLiteral(": ") + m_folder);
}

void frmSelectFolder::cmdClose_Click() {
    pub_strFolder() = m_folder;
    accept();
}

} // namespace tally
