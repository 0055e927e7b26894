#pragma once

#include "common/PagerList.h"
#include "common/Settings.h"
#include "platform/PromptService.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTreeWidget;
class QWidget;

namespace tally {

class DirectorPager;
class frmPagers;

// The program's own options (section "Settings" of "WTCP"), the base station's automatic
// power-off period and the pager list. OK stores everything, each in its stored form; Cancel
// and the close box store nothing, not even the pager list.
class frmOptionsGeneral final : public QDialog, public LoadedWhenOpened {
public:
    static constexpr int kFolderGroups = 3;
    static constexpr int kPowerOffEntries = 16;

    // `pager`: the main window's pager queue and transmitter (none: no test message).
    explicit frmOptionsGeneral(DirectorPager* pager = nullptr, QWidget* parent = nullptr);

    // Runs the pager entry dialog; tests answer it in place of the director.
    std::function<void(frmPagers&)> runPagerDialog;
    // Runs the folder picker modally; its pub_strFolder() then holds the folder to take.
    std::function<void()> runFolderPicker;

    void Form_Load() override;
    int exec() override;

    bool PagerTabIsDirty() const { return m_pagerTabIsDirty; }
    void setPagerTabIsDirty(bool dirty) { m_pagerTabIsDirty = dirty; }
    void setTransmitterIsConnected(bool connected);

    void optFileLocation_Click(int index);
    void cmdSelectFolder_Click(int group);
    void cmdChangeLocation_Click();
    void cboScoringProgram_Click();
    void cmdLoadTournamentDatabase_Click();
    void cmdAddPager_Click();
    void cmdEditPager_Click();
    void cmdDeletePager_Click();
    void cmdSendTestMessage_Click();
    // Stores everything and closes; stays open when the pager list cannot be written.
    void cmdOK_Click();
    void cmdCancel_Click();

    // The pager list as shown.
    std::vector<PagerEntry> pagerEntries() const;

private:
    struct FolderGroup {
        const SettingKey* key;
        QString defaultValue;
    };
    void buildControls();
    // A titled frame, and a caption, each at the end of `parent`'s layout; `buddy`: the control
    // that the caption's accelerator moves to.
    static QGroupBox* frame(QWidget* parent, const char* name);
    static QLabel* caption(QWidget* parent, const char* name, QWidget* buddy = nullptr);
    QWidget* buildGeneralTab();
    QWidget* buildViewTab();
    QWidget* buildLocationsTab();
    QWidget* buildScoringProgramTab();
    QWidget* buildScoringMethodsTab();
    QWidget* buildPagerTab();
    void loadAutoPowerOff();
    void loadFolderGroup(int group);
    QString folderValue(int group) const;
    void showPagers(const std::vector<PagerEntry>& entries);
    void addPagerRow(const PagerEntry& entry);
    void updatePagerButtons();
    bool packetBaseStation() const;
    FolderGroup folderGroup(int group) const;

    DirectorPager* const m_pager;
    bool m_pagerTabIsDirty = false;
    bool m_transmitterConnected = false;

    QTabBar* tabOptions;
    QList<QWidget*> m_frames;
    QRadioButton* optMode[2];
    QCheckBox* chkShutDown;
    QCheckBox* chkEraseRecords;
    QCheckBox* chkShowOptionsAtNewSession;
    QCheckBox* chkDisableServerDetection;
    QCheckBox* chkAutoInsertRecoveryScores;
    QLabel* lblAutoPowerOff;
    QComboBox* cboUSBAutoPowerOff;
    QComboBox* cboResultTPC;
    QCheckBox* chkUpdateReport;
    QRadioButton* optResultMatrix[4];
    QRadioButton* optMatrixContractScorepoints[3];
    QRadioButton* optFileLocation[3 * kFolderGroups];
    QLabel* lblFileLocation[kFolderGroups];
    QPushButton* cmdSelectFolder[kFolderGroups];
    QComboBox* cboScoringProgram;
    QGroupBox* fraACBLscore;
    QCheckBox* chkACBLScore_LoadPlayerDB;
    QLabel* lblCurrentClubPlayernLocation;
    QCheckBox* chkCorrectSitout;
    QCheckBox* chkCorrectEWMovement;
    QPushButton* cmdChangeLocation;
    QPushButton* cmdLoadTournamentDatabase;
    QRadioButton* optExtremeScores[3];
    QComboBox* cboIMPAplus;
    QRadioButton* optCrossIMP[2];
    QComboBox* cboCrossIMPAplus;
    QCheckBox* chkUsePager;
    QTreeWidget* lvwPagers;
    QPushButton* cmdAddPager;
    QPushButton* cmdEditPager;
    QPushButton* cmdDeletePager;
    QPushButton* cmdSendTestMessage;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QPushButton* cmdHelp;
};

} // namespace tally
