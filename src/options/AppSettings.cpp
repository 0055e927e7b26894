/*
 * Builds, fills, checks and stores the app-server settings dialog. The constructor lays out empty
 * controls; Form_Load then fills them from the stored settings and sets m_loaded. While the dialog
 * is open, chkAppPublication drives EnableAppControls, so the other settings can be edited only
 * with publication on. cmdClose_Click checks the entries before its first save, then stores them
 * and tells the upload menu. OK and Cancel both end in done, which uses m_loaded to write the
 * closing log line once for each load.
 */
#include "options/AppSettings.h"

#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tally {

namespace {

// Seconds put in place of a time-out outside 1 to 300 when the dialog is stored.
constexpr int kDefaultTimeOut = 120;
// Shortest club number and password accepted while publication is on, counted without surrounding
// blanks: "  ab  " counts as 2 and is refused.
constexpr int kMinimumTextLength = 4;

// Does nothing, so cmdClose_Click can call the current menu without testing whether there is one.
class NoAppUploadMenu final : public AppUploadMenu {
public:
    void enableAppUploadMenu() override {}
};

} // namespace

// The static object is made on the first call and lives until the program ends, so the returned
// reference stays valid however long a caller keeps it.
AppUploadMenu& AppUploadMenu::fallback() {
    static NoAppUploadMenu none;
    return none;
}

frmAppSettings::frmAppSettings(AppLinkSettings appLink, QWidget* parent)
    : QDialog(parent), m_appLink(std::move(appLink)) {
    setObjectName(QStringLiteral("frmAppSettings"));
    buildControls();
}

// Creates and connects the controls but reads no setting. The connections exist before Form_Load
// sets the boxes, and its setChecked calls rely on them to reach the toggled handlers.
void frmAppSettings::buildControls() {
    const auto named = [](auto* control, const char* name, int textId) {
        TagCaption(control, textId);
        return Named(control, QLatin1String(name));
    };
    chkAppPublication = named(new QCheckBox(this), "chkAppPublication", 1636);
    txtClubNumber = new QLineEdit(this);
    txtClubNumber->setObjectName(QStringLiteral("txtClubNumber"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setMaxLength(20);
    // Masked at all times with "*", whatever the style's own mask character.
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    cboEndPoints = new QComboBox(this);
    cboEndPoints->setObjectName(QStringLiteral("cboEndPoints"));
    txtTimeout = new QLineEdit(this);
    txtTimeout->setObjectName(QStringLiteral("txtTimeout"));
    // Three digits are enough for the upper limit of 300; larger entries such as 999 still fit and
    // are dealt with in cmdClose_Click.
    txtTimeout->setMaxLength(3);
    InstallNumericKeyFilter(txtTimeout, false, true);
    SelectAllOnFocus(txtTimeout);
    chkSessionInfo = named(new QCheckBox(this), "chkSessionInfo", 1640);
    chkAltServerPort = named(new QCheckBox(this), "chkAltServerPort", 1685);
    // The position in this list is the index in Label1, which the buddies and the grid below use:
    // 1638 at position 1 captions the password, 1663 at position 4 the time-out.
    const int labelTexts[5] = {1637, 1638, 1639, 1641, 1663};
    for (int i = 0; i < 5; ++i) {
        Label1[i] = new QLabel(this);
        Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        TagCaption(Label1[i], labelTexts[i]);
    }
    // Each caption's accelerator moves to the field beside it.
    Label1[0]->setBuddy(txtClubNumber);
    Label1[1]->setBuddy(txtPassword);
    Label1[3]->setBuddy(cboEndPoints);
    Label1[4]->setBuddy(txtTimeout);
    cmdTestConnection = named(new QPushButton(this), "cmdTestConnection", 1657);
    cmdClose = named(new QPushButton(this), "cmdClose", 5);
    cmdCancel = named(new QPushButton(this), "cmdCancel", 6);

    auto* grid = new QGridLayout;
    grid->addWidget(chkAppPublication, 0, 0, 1, 3);
    grid->addWidget(Label1[0], 1, 0);
    grid->addWidget(txtClubNumber, 1, 1);
    grid->addWidget(Label1[1], 2, 0);
    grid->addWidget(txtPassword, 2, 1);
    grid->addWidget(Label1[2], 2, 2);
    grid->addWidget(Label1[3], 3, 0);
    grid->addWidget(cboEndPoints, 3, 1, 1, 2);
    grid->addWidget(Label1[4], 4, 0);
    grid->addWidget(txtTimeout, 4, 1);
    grid->addWidget(chkSessionInfo, 5, 0, 1, 3);
    grid->addWidget(chkAltServerPort, 6, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdTestConnection);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // Makes Enter store and close the dialog rather than start a connection test.
    cmdClose->setDefault(true);

    connect(chkAppPublication, &QCheckBox::toggled, this,
            [this](bool on) { EnableAppControls(on); });
    connect(chkAltServerPort, &QCheckBox::toggled, this,
            [](bool on) { SaveSetting(SettingKeys::AltServerPort, on); });
    connect(cmdTestConnection, &QPushButton::clicked, this, [this] { cmdTestConnection_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

void frmAppSettings::Form_Load() {
    LocalizeControls(this);
    setWindowTitle(RemoveAccelerator(GetText(254)));
    // A new check box starts unchecked and emits no toggled signal when it is set to unchecked
    // again. With publication stored as off, this call is therefore what disables the fields; with
    // it stored as on, the setChecked call below enables them through the signal.
    EnableAppControls(false);
    cboEndPoints->clear();
    cboEndPoints->addItem(QStringLiteral("Tallymaker app server (Europe)"), kEuropeEndPoint);
    chkAppPublication->setChecked(GetAppPublication());
    txtClubNumber->setText(GetClubNumber());
    chkSessionInfo->setChecked(GetShowSessionWindow());
    txtPassword->setText(GetAppPassword());
    txtTimeout->setText(QString::number(GetTimeOut()));
    chkAltServerPort->setChecked(GetAltServerPort());
    // The list is searched by the number kept with each entry, not by position. A stored end point
    // that is not listed gives -1, which leaves no selection, and cmdClose_Click refuses to store
    // that.
    cboEndPoints->setCurrentIndex(cboEndPoints->findData(static_cast<int>(GetEndPoint())));
    m_loaded = true;
    WriteAppLog(QStringLiteral("App settings form loaded. setting=") + AppSettingsForLog());
}

int frmAppSettings::exec() {
    return RunModal(*this);
}

// Leaves chkAppPublication and the OK and Cancel buttons out of both lists: the box has to stay
// usable to switch the others on again, and the dialog has to stay closable.
void frmAppSettings::EnableAppControls(bool enable) {
    for (QLineEdit* box : {txtClubNumber, txtPassword, txtTimeout}) {
        if (enable)
            EnableTextBox(box);
        else
            DisableTextBox(box, true);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{
             cmdTestConnection, cboEndPoints, chkAltServerPort, chkSessionInfo, Label1[0],
             Label1[1], Label1[2], Label1[3], Label1[4]})
        control->setEnabled(enable);
}

void frmAppSettings::cmdTestConnection_Click() {
    // Kept because the button shows another text during the attempt; it is put back after the
    // result has been shown.
    const QString caption = cmdTestConnection->text();
    cmdTestConnection->setEnabled(false);
    cmdTestConnection->setText(GetText(1658));
    QString reply;
    QString error;
    bool connected = false;
    {
        // The inner block destroys the communicator before a message box opens, so it does not
        // live on while the user reads the result.
        basAppServerCommunicator communicator(m_appLink);
        connected = communicator.InitializeCommunication(
            txtClubNumber->text(), txtPassword->text(),
            basAppServerCommunicator::GetAppServerEndPointUrl(GetEndPoint()), false, reply, error);
    }
    if (connected) {
        MsgBox(GetText(1157), PromptButtons::Ok, PromptIcon::Information);
    } else {
        const QChar cr(13);
        MsgBox(GetText(1158) + cr + GetText(1159) + cr + cr + GetText(1044) + QLatin1Char(' ') +
                   error,
               PromptButtons::Ok, PromptIcon::Exclamation);
    }
    cmdTestConnection->setEnabled(true);
    cmdTestConnection->setText(caption);
}

// Each refusal returns before the first save, so a refused dialog stays open with the stored
// values unchanged. The two length checks apply only with publication on; the end point is checked
// in both cases.
void frmAppSettings::cmdClose_Click() {
    const bool publication = chkAppPublication->isChecked();
    if (publication) {
        if (txtClubNumber->text().trimmed().size() < kMinimumTextLength) {
            MsgBox(GetText(1146), PromptButtons::Ok, PromptIcon::Critical);
            return;
        }
        if (txtPassword->text().trimmed().size() < kMinimumTextLength) {
            MsgBox(GetText(1142), PromptButtons::Ok, PromptIcon::Critical);
            return;
        }
    }
    if (cboEndPoints->currentIndex() < 0) {
        MsgBox(GetText(1143), PromptButtons::Ok, PromptIcon::Exclamation);
        return;
    }
    // An empty field reads as 0 and is replaced by 120, as is 301; 1 and 300 themselves are kept.
    // The corrected text goes back into the field because the save below reads it from there.
    const double seconds = Val(txtTimeout->text());
    if (seconds < 1 || seconds > 300)
        txtTimeout->setText(QString::number(kDefaultTimeOut));
    namespace K = SettingKeys;
    SaveSetting(K::AppPublication, publication);
    SaveSetting(K::ShowSessionWindow, chkSessionInfo->isChecked());
    SaveSetting(K::ClubNumber, txtClubNumber->text());
    SaveAppPassword(txtPassword->text());
    SaveSetting(K::EndPoint, cboEndPoints->currentData().toInt());
    // Whole seconds, 1 to 300: anything else was put back to the default above.
    SaveSetting(K::TimeOut, static_cast<int>(Val(txtTimeout->text())));
    SaveSetting(K::AltServerPort, chkAltServerPort->isChecked());
    // Called after the saves, since the call passes no value and the menu has to find the new
    // publication setting already stored.
    AppUploadMenu::current().enableAppUploadMenu();
    accept();
}

void frmAppSettings::cmdCancel_Click() {
    reject();
}

// Both accept and reject arrive here. Clearing m_loaded first keeps a repeated call from logging
// again, and a dialog that was never loaded logs nothing. After OK the line shows the new values,
// because they were saved before accept.
void frmAppSettings::done(int result) {
    if (m_loaded) {
        m_loaded = false;
        WriteAppLog(QStringLiteral("App settings form unloaded. setting=") + AppSettingsForLog());
    }
    QDialog::done(result);
}

} // namespace tally
