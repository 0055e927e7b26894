#pragma once

#include "common/Settings.h"
#include "options/PageLayout.h"
#include "options/TerminalOptionControls.h"

#include <QDialog>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace tally {

class frmNameSettings;

// The terminal options: shown from the settings (or the current profile), or from the open
// session database's `Settings` row, which then locks what it defines; kept in named profiles;
// saved by OK into the settings and the current profile. Opening the dialog loads everything;
// the caller shows it modally.
class frmOptionsTallymaker final : public QDialog {
    Q_OBJECT
public:
    explicit frmOptionsTallymaker(QWidget* owner = nullptr);
    ~frmOptionsTallymaker() override;

    // Set by the start-up processing before it shows the dialog; cleared when it closes.
    bool pubShowAtNewSession = false;

    // The connected base station's type (0 when none was found), and the layout it decided.
    int connectedServerType() const { return m_serverType; }
    const TerminalPageLayout& pageLayout() const { return m_layout; }
    frmNameSettings* nameSettings() const { return m_names; }
    // The dialog has been closed (OK after a complete save, Cancel, or the close box).
    bool unloaded() const { return m_unloaded; }

    void done(int result) override;

private:
    void buildControls();
    QButtonGroup* makeGroup(QWidget* parent, const QString& name,
                            std::initializer_list<int> textIds);
    void addOption(QWidget* parent, const SettingKey& key, std::initializer_list<int> textIds = {});
    void connectRules();

    // Opening.
    void loadForm();
    void guarded(int step, const std::function<void()>& work);
    // Runs a handler of the director's action; a failure shows the error box.
    void reported(const std::function<void()>& work);
    void applyPageLayout();
    void fillLists();

    // Loads and saves.
    void LoadOptionsFromRegistry();
    void SaveTerminalOptions();
    bool checkBeforeSave();
    const SettingKey& autoPowerOffKey() const;
    bool ownSettingsChosen() const;
    bool lockedMode() const;

    // The session database's values.
    void optSettings_Click();
    void applySessionSettings();
    void UnlockAllOptions();

    // Dependency rules; `changed`: run by a change of the governing control, which also
    // clears what the rule clears.
    void refreshDependentStates();
    void ruleShowResults();
    void ruleLeadCard(bool changed);
    void ruleMemberNumbers(bool changed);
    void ruleNumbersEachRound(bool changed);
    void ruleNumberValidation();
    void ruleAutoBoardNumber();
    void ruleScoreRecap();
    void ruleRanking();
    void ruleGameSummary();
    void ruleRecording();
    void ruleEnterHandRecords();
    void rulePlayerNames(int index);
    void enableGroup(const SettingKey& key, bool on);

    // Profiles.
    bool FillProfileList();
    void ControlsToProfile();
    void WriteProfileFile();
    void ProfileToControls();
    void ReadProfileFile();
    QString ValidateProfileName();
    void UpdateProfileButtons(bool enable);
    bool TestItemIsInComboBox(const QString& item) const;
    QString GetCtrlStr() const;
    QString profilePath(const QString& name) const;
    void openProfiles();
    void cboExistingProfiles_Click();
    void cmdUpdateCurrentProfile_Click();
    void cmdSaveAsNewProfile_Click();
    void cmdDeleteProfile_Click();
    void selectProfile(const QString& name);
    void updateDeleteButton();

    void queryUnload();

    frmNameSettings* m_names = nullptr;
    TerminalOptionControls m_controls;
    // Whose options apply: button 0 the scoring program's (the session database's), 1 these.
    QButtonGroup* m_settingsSource = nullptr;
    QComboBox* m_validationRule = nullptr;
    QTabBar* m_tabs = nullptr;
    QList<QWidget*> m_pages;
    QGroupBox* m_resultsFrame = nullptr;
    QGroupBox* m_behaviourFrame = nullptr;
    QGroupBox* m_optionalFrame = nullptr;
    QGroupBox* m_handRecordFrame = nullptr;
    QLabel* m_resultEntryLabel = nullptr;
    QLabel* m_maxResultsLabel = nullptr;
    QComboBox* m_profiles = nullptr;
    QPushButton* m_update = nullptr;
    QPushButton* m_saveAs = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_nameSettingsButton = nullptr;

    int m_serverType = 0;
    TerminalPageLayout m_layout;
    QString m_lastSelectedProfile;
    bool m_skipUnsavedCheckOnce = true;
    bool m_reloadProfile = false;
    QString m_profileSnapshot;
    bool m_closing = false;
    bool m_unloaded = false;
};

} // namespace tally
