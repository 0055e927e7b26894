/*
 * Tests the app settings dialog by filling its controls, calling its handlers directly and
 * comparing what reaches the settings store, the log, the upload menu and a local server. A test
 * stores the settings it needs, then calls load(), which reads them into a new dialog; controls
 * can be looked up only after that. Message boxes are answered from a script, so an answer is
 * queued before the handler that asks for it. Some checks take an absent key as proof that nothing
 * was stored, which holds only if the section starts out empty.
 */
#include "options/AppSettings.h"
#include "appserver/AppServerStandIn.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "fixtures/TestCertificates.h"
#include "platform/SettingsStore.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

using namespace tally;

namespace {

QString app(const char* key) {
    return SettingsStore::get(kSettingsApp, "App", key, "<none>");
}

void storeApp(const char* key, const QString& value) {
    SettingsStore::save(kSettingsApp, "App", key, value);
}

// Reads the publication setting at the moment of the call, so enabled is right only if the dialog
// stores the setting before it refreshes the menu.
class UploadMenu final : public AppUploadMenu {
public:
    void enableAppUploadMenu() override { enabled = GetAppPublication(); }
    bool enabled = false;
};

class AppSettings : public testing::Test {
protected:
    // Settings are read here, so anything stored later is not seen by this dialog. A second call
    // replaces the dialog, and pointers to the old controls become invalid.
    frmAppSettings& load() {
        dialog = std::make_unique<frmAppSettings>(
            AppLinkSettings{QCoreApplication::applicationDirPath() + "/applink"});
        dialog->Form_Load();
        return *dialog;
    }
    // Gives nullptr when name or type does not match; callers use the result at once, so both must
    // be exact.
    template <typename T> T* control(const char* name) const {
        return dialog->findChild<T*>(QLatin1String(name));
    }
    void type(const char* box, const QString& text) const {
        control<QLineEdit>(box)->setText(text);
    }

    std::unique_ptr<frmAppSettings> dialog;
    UploadMenu menu;
    // Declared after menu, so the installation ends before the menu it refers to is destroyed.
    const AppUploadMenu::ScopedInstall menuInstalled{menu};
    tmtest::ScriptedPromptService& prompts = tmtest::prompts();
};

// With publication on, the club number " 1234 " passes and keeps its spaces, while "123", the
// password "abc" and four spaces are refused. Timeouts of 0, 301 and empty text become 120, and
// 300 is kept. End point 1 is refused even with publication off.
TEST_F(AppSettings, OkChecksWhatPublicationNeedsAndStoresTheRest) {
    const struct {
        bool publication;
        QString club, password, endPoint, timeout;
        int refusal; // the text of the refusal; 0: stored
        QString storedTimeout;
    } cases[] = {
        {true, "123", "abcd", "3", "120", 1146, ""}, {true, " 1234 ", "abcd", "3", "120", 0, "120"},
        {true, "1234", "abc", "3", "120", 1142, ""}, {true, "1234", "    ", "3", "120", 1142, ""},
        {false, "", "", "3", "0", 0, "120"},         {false, "", "", "3", "301", 0, "120"},
        {false, "", "", "3", "", 0, "120"},          {false, "", "", "3", "300", 0, "300"},
        {false, "", "", "1", "60", 1143, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.club.toStdString() + "|" + c.password.toStdString() + "|" +
                     c.timeout.toStdString());
        // Without this, values stored by the row before would remain, and a refused row could not
        // show that AppPublication is absent.
        SettingsStore::remove(kSettingsApp, "App");
        // The end point goes in through the store because the list cannot offer the refused value
        // 1.
        storeApp("EndPoint", c.endPoint);
        load();
        control<QCheckBox>("chkAppPublication")->setChecked(c.publication);
        type("txtClubNumber", c.club);
        type("txtPassword", c.password);
        type("txtTimeout", c.timeout);
        // -1 is neither Accepted nor Rejected, so finding it again shows that the refusal left the
        // dialog open.
        dialog->setResult(-1);
        if (c.refusal)
            prompts.answerMessage(PromptResult::Ok);
        dialog->cmdClose_Click();
        if (c.refusal) {
            EXPECT_EQ(prompts.messages().back().text, GetText(c.refusal));
            EXPECT_EQ(dialog->result(), -1);
            EXPECT_EQ(app("AppPublication"), "<none>");
            continue;
        }
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(app("AppPublication"), c.publication ? "yes" : "no");
        EXPECT_EQ(GetClubNumber(), c.club);
        EXPECT_EQ(GetAppPassword(), c.password);
        EXPECT_EQ(app("TimeOut"), c.storedTimeout);
        EXPECT_EQ(app("EndPoint"), "3");
        EXPECT_EQ(menu.enabled, c.publication);
    }
    // The list offers only the one end point: choosing it stores 3.
    prompts.clear();
    // The dialog of the last row is still loaded, refused for its stored end point 1, so reading 3
    // afterwards proves a new write.
    control<QComboBox>("cboEndPoints")->setCurrentIndex(0);
    dialog->cmdClose_Click();
    EXPECT_EQ(app("EndPoint"), "3");
}

TEST_F(AppSettings, ThePasswordIsMaskedAndNeverLogged) {
    storeApp("AppPublication", "yes");
    storeApp("ClubNumber", "4711");
    load();
    type("txtPassword", "Secret-42");
    dialog->cmdClose_Click();
    // The second load shows that the password comes back from the store in full, although its
    // stored form does not contain the typed text.
    load();
    QLineEdit* password = control<QLineEdit>("txtPassword");
    // Polishing applies the style, which supplies the mask character, without waiting for the
    // widget to be shown.
    password->ensurePolished();
    EXPECT_EQ(password->displayText(), QString(9, QLatin1Char('*')));
    EXPECT_EQ(password->text(), "Secret-42");
    EXPECT_FALSE(app("Password").contains("Secret"));
    dialog->cmdCancel_Click();
    const QString log = tmtest::readTextFile(GetLogFileLocation() + "/AppLog.log");
    EXPECT_TRUE(log.contains("App settings form loaded. setting=True,4711,False,3"));
    EXPECT_TRUE(log.contains("App settings form unloaded. setting=True,4711,False,3"));
    EXPECT_FALSE(log.contains("Secret-42"));
}

// The port choice outlives Cancel, while the absent AppPublication shows that the rest of the form
// was not stored.
TEST_F(AppSettings, TheAlternativePortIsKeptAfterCancel) {
    load();
    control<QCheckBox>("chkAltServerPort")->setChecked(true);
    dialog->cmdCancel_Click();
    EXPECT_TRUE(GetAltServerPort());
    EXPECT_EQ(app("AppPublication"), "<none>");
}

TEST_F(AppSettings, TestConnectionReportsTheServersAnswer) {
    const tmtest::CertificateFiles certificates =
        tmtest::MakeCertificates(tmtest::tempRoot() + "/pki", "server", "127.0.0.1");
    const tmtest::ScopedEnvironment trust("TALLYMAKER_EXTRA_CA", certificates.authority);
    sim::AppServerStandIn server(certificates.certificate, certificates.key);
    // The port is known only once the server runs, and the dialog must find the host when it
    // loads.
    storeApp("ProductionHost", QString("127.0.0.1:%1").arg(server.port()));
    storeApp("TimeOut", "5");
    load();
    control<QCheckBox>("chkAppPublication")->setChecked(true);
    type("txtClubNumber", "4711");
    type("txtPassword", "typed-pw");
    QPushButton* button = control<QPushButton>("cmdTestConnection");
    const QString caption = button->text();

    prompts.answerMessage(PromptResult::Ok);
    dialog->cmdTestConnection_Click();
    EXPECT_EQ(prompts.messages().back().text, GetText(1157));
    // The password was only typed, so the connection test must send the fields as they stand, not
    // stored settings.
    EXPECT_TRUE(QString::fromUtf8(server.requests().back().body).contains("typed-pw"));

    server.script("IsSessionAlive", sim::ScriptedReply::refuse({"Unknown club"}));
    prompts.answerMessage(PromptResult::Ok);
    dialog->cmdTestConnection_Click();
    const QChar cr(13);
    // A refusal shows two texts, a blank line and then the server's errors, numbered from 1 and
    // ended by CR LF.
    EXPECT_EQ(prompts.messages().back().text, GetText(1158) + cr + GetText(1159) + cr + cr +
                                                  GetText(1044) + " 1. Unknown club\r\n");
    EXPECT_EQ(prompts.messages().back().icon, PromptIcon::Exclamation);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), caption);
    EXPECT_EQ(app("ClubNumber"), "<none>"); // a test stores nothing
    EXPECT_FALSE(tmtest::readTextFile(GetLogFileLocation() + "/AppLog.log").contains("typed-pw"));
}

} // namespace
