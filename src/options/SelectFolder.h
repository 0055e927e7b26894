#pragma once

#include "platform/Installable.h"
#include "platform/PromptService.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

namespace tally {

// The volumes the folder picker offers: their root folders, the root of the file system
// first, and whether one of them can be read right now.
class VolumeSource : public Installable<VolumeSource> {
public:
    virtual ~VolumeSource() = default;
    virtual QStringList volumes() const = 0;
    virtual bool isReadable(const QString& root) const = 0;
    // The mounted volumes of the system.
    static VolumeSource& fallback();
};

// Picks a folder from a volume list and a folder tree of the chosen volume. The caller may
// set pub_strFolder() to the folder to start in, runs the dialog and reads pub_strFolder()
// back: Close puts the folder shown there, the window's close box leaves it alone. The value
// lives for the whole run, so a caller that sets none starts where the last use ended.
class frmSelectFolder final : public QDialog, public LoadedWhenOpened {
public:
    explicit frmSelectFolder(QWidget* parent = nullptr);

    static QString& pub_strFolder();

    // Captions, the volume list and the starting folder: the folder asked for when it
    // exists, else the home folder.
    void Form_Load() override;
    int exec() override;

    // Moves to the volume at `index` of the list; a volume that cannot be read shows text
    // 1105 and the list goes back to the last volume that could.
    void Drive1_Change(int index);
    void Dir1_Change(const QString& path);
    void cmdClose_Click();

    // The folder the folder list shows.
    const QString& folder() const { return m_folder; }

private:
    void showVolume(const QString& root);
    void selectVolumeOf(const QString& path);

    QComboBox* Drive1;
    QTreeView* Dir1;
    QFileSystemModel* m_model;
    QLabel* lblFolder;
    QPushButton* cmdClose;
    QStringList m_volumes;
    QString m_folder;
    int m_lastGoodVolume = -1;
};

} // namespace tally
