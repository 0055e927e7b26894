#pragma once

#include "appserver/basAppServerCommunicator.h"
#include "platform/Installable.h"
#include "platform/PromptService.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tally {

// The session menu's app-upload entry, which follows the publication setting.
class AppUploadMenu : public Installable<AppUploadMenu> {
public:
    virtual ~AppUploadMenu() = default;
    virtual void enableAppUploadMenu() = 0;
    // Without a main window: no menu to follow.
    static AppUploadMenu& fallback();
};

// The app-server settings of section "App": publication on or off, the club number, the
// password (kept enciphered, shown masked, never logged), the end point, the time-out and two
// further choices. OK checks and stores them; Cancel stores nothing but the alternative port,
// which its box writes at once. A connection can be tried with the club number and password
// as typed and the stored end point.
class frmAppSettings final : public QDialog, public LoadedWhenOpened {
public:
    // The single end point the list offers.
    static constexpr int kEuropeEndPoint = 3;

    explicit frmAppSettings(AppLinkSettings appLink = DefaultAppLinkSettings(),
                            QWidget* parent = nullptr);

    void Form_Load() override;
    int exec() override;
    void EnableAppControls(bool enable);
    void cmdTestConnection_Click();
    // Stores the values and closes, unless one of them is refused.
    void cmdClose_Click();
    void cmdCancel_Click();

    // Every way out (OK, Cancel, the close box) notes the stored settings in the app log.
    void done(int result) override;

private:
    void buildControls();

    AppLinkSettings m_appLink;
    QCheckBox* chkAppPublication;
    QLineEdit* txtClubNumber;
    QLineEdit* txtPassword;
    QComboBox* cboEndPoints;
    QLineEdit* txtTimeout;
    QCheckBox* chkSessionInfo;
    QCheckBox* chkAltServerPort;
    QLabel* Label1[5];
    QPushButton* cmdTestConnection;
    QPushButton* cmdClose;
    QPushButton* cmdCancel;
    bool m_loaded = false;
};

} // namespace tally
