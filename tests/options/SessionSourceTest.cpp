/*
 * Checks the options dialog when an open session database supplies some of the settings. The
 * fixture builds a session file whose Settings table has only the chosen fields, opens it in the
 * global OpenSession and installs the view that the dialog reads it through. A dialog opened after
 * that shows the database's usable values, locks and marks those options, and takes the remaining
 * ones from the settings store. The session must therefore be opened before the dialog, and a test
 * needing a second session closes and deletes the first.
 */
#include "OptionsFixture.h"
#include "common/SessionSettingsSource.h"
#include "common/Texts.h"
#include "database/SessionDatabaseSettings.h"
#include "database/SessionHandle.h"
#include "fixtures/SessionBuilder.h"
#include "platform/db/Database.h"
#include "support/TestHarness.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tally;
using tmtest::OptionsDialog;
using tmtest::SessionBuilder;
using tmtest::storedSetting;
using tmtest::storeSetting;

namespace {

// True when the tag holds an X, which the dialog puts on options taken from the database. It is
// separate from the enabled state: the mark remains after an option has been unlocked.
bool marked(QWidget* control) {
    return control->property(kTagProperty).toString().contains('X');
}

// The options dialog over an open session database whose Settings table the test chose.
class SessionSource : public testing::Test {
protected:
    // SessionOpen is set last, once the database and the view are in place. An earlier database is
    // not closed here, so a test that opens twice must do that itself.
    void open(const SessionBuilder& builder) {
        OpenSession.SessionDatabase = db::Database::open(builder.build());
        SessionSettingsSource::install(&m_view);
        OpenSession.SessionOpen = true;
    }
    // A Settings table holding only these fields (besides Section), one row for section 1.
    static SessionBuilder only(const QVariantMap& values) {
        // The builder wants the fields to leave out, so this starts with all the default fields
        // and strikes the wanted ones; what remains is omitted.
        QStringList omitted = SessionBuilder::settingsDefaults().keys();
        for (const QString& kept : values.keys())
            omitted.removeAll(kept);
        SessionBuilder builder;
        builder.mitchell(3).settingsWithout(omitted).settings(1, values);
        return builder;
    }

private:
    // Installed by address, so it has to outlive the dialogs; those are locals of the test bodies
    // and are gone before the fixture.
    SessionDatabaseSettings m_view;
};

} // namespace

TEST_F(SessionSource, FieldsPresentLockJustTheirOptions) {
    // The opposite of ShowResults in the database, so the cleared box below can only come from the
    // session.
    storeSetting("PreviousResults", "yes");
    storeSetting("OwnResult", "no");
    open(only({{"ShowResults", false}, {"TM2PINcode", 42}}));
    OptionsDialog options;
    EXPECT_FALSE(options.check("chkOverzicht")->isChecked());
    EXPECT_FALSE(options.check("chkOverzicht")->isEnabled());
    EXPECT_TRUE(marked(options.check("chkOverzicht")));
    // The number 42 is padded to four digits in the field, and is saved in that form too.
    EXPECT_EQ(options.text("txtPIN")->text(), "0042");
    EXPECT_FALSE(options.text("txtPIN")->isEnabled());
    // Every other option keeps the value of the settings and stays editable.
    EXPECT_FALSE(options.check("chkEigenScore")->isChecked());
    EXPECT_TRUE(options.text("txtAutoPowerOff")->isEnabled());
    EXPECT_FALSE(marked(options.check("chkLeadCard")));
    for (const char* name :
         {"cboExistingProfiles", "cmdUpdateCurrentProfile", "cmdSaveAsNewProfile"})
        EXPECT_FALSE(options.control(name)->isEnabled()) << name;

    // The locked first-page option is not saved; the second page is saved in any case.
    options.ok();
    // The box showed the database's "off", yet the user's own stored "yes" is left alone.
    EXPECT_EQ(storedSetting("PreviousResults"), "yes");
    EXPECT_EQ(storedSetting("PIN"), "0042");
    EXPECT_EQ(storedSetting("OverrideDbSettings"), "no");
}

TEST_F(SessionSource, ValuesConvertedByKind) {
    struct Case {
        QVariantMap fields;
        const char* control;
        int index;
        bool checked;
    };
    // The lists count differently: VerificationTime starts at 1, so 3 is index 2, while
    // MaximumResults starts at 0, so 12 is index 12. TM2NumberValidation feeds two controls: 2
    // ticks the box and picks rule index 1, and 0 clears the box and leaves no rule selected.
    const Case cases[] = {
        {{{"VerificationTime", 3}}, "cmbWachttijd", 2, false},
        {{{"TM2NumberValidation", 2}}, "cboValidationRule", 1, true},
        {{{"TM2NumberValidation", 0}}, "cboValidationRule", -1, false},
        {{{"MaximumResults", 12}}, "cboMaxResults", 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.firstKey().toStdString());
        // Every session is built at the same path, so the previous one is closed and deleted
        // before the next is written.
        OpenSession.SessionDatabase.close();
        QFile::remove(tmtest::tempRoot() + "/session.tsd");
        open(only(c.fields));
        OptionsDialog options;
        QComboBox* list = options.combo(c.control);
        EXPECT_EQ(list->currentIndex(), c.index);
        EXPECT_FALSE(list->isEnabled());
        if (c.fields.contains("TM2NumberValidation")) {
            EXPECT_EQ(options.check("chkNumberValidation")->isChecked(), c.checked);
            EXPECT_FALSE(options.check("chkNumberValidation")->isEnabled());
        }
    }
}

TEST_F(SessionSource, FirstStoredRowOutOfRangeAndNullValues) {
    SessionBuilder builder = only({{"VerificationTime", 5}, {"ScorePoints", 7}});
    // A second row with another time: the dialog must show the 5 of the first row and not this 3.
    builder.settings(2, {{"VerificationTime", 3}});
    open(builder);
    // Appended after the rows were written, so both fields are Null in them.
    OpenSession.SessionDatabase.appendField("Settings", db::FieldDef::integer("LeadCard"));
    OpenSession.SessionDatabase.appendField("Settings",
                                            db::FieldDef::integer("EnterResultsMethod"));
    OptionsDialog options;
    EXPECT_EQ(options.combo("cmbWachttijd")->currentText(), "5");
    // Out of range, or Null in a list: unchanged and editable; Null in a check box: clear, locked.
    EXPECT_TRUE(options.control("optScorePerspective_1")->isEnabled());
    EXPECT_TRUE(options.button("optScorePerspective_1")->isChecked());
    EXPECT_TRUE(options.combo("cboResultEntry")->isEnabled());
    EXPECT_FALSE(options.check("chkLeadCard")->isChecked());
    EXPECT_FALSE(options.check("chkLeadCard")->isEnabled());
}

// A locked auto power-off is not saved, so a value out of range there does not stop OK.
TEST_F(SessionSource, LockedPowerOffOutOfRangeDoesNotStopOk) {
    open(only({{"AutopoweroffTime", 100}}));
    OptionsDialog options;
    EXPECT_EQ(options.text("txtAutoPowerOff")->text(), "100");
    options.ok();
    EXPECT_TRUE(options.dialog().unloaded());
    // The key was never written, while PIN on the next line was, so OK ran to the end and passed
    // over just the locked value.
    EXPECT_EQ(storedSetting("AutoPowerOffPeriod"), "<missing>");
    EXPECT_EQ(storedSetting("PIN"), "5917");
}

// Three ways of having no session values. The profile controls tell them apart: they stay usable
// only when a session is open and has no Settings table.
TEST_F(SessionSource, NoSessionNoTableOrAnEmptyTableLockNothing) {
    storeSetting("TDCall", "yes");
    {
        OptionsDialog options; // no session
        EXPECT_TRUE(options.check("chkTDcall")->isChecked());
        EXPECT_FALSE(options.control("cboExistingProfiles")->isEnabled());
    }
    open(SessionBuilder().mitchell(3)); // no Settings table: the profile controls stay
    {
        OptionsDialog options;
        EXPECT_TRUE(options.check("chkTDcall")->isEnabled());
        EXPECT_TRUE(options.control("cboExistingProfiles")->isEnabled());
    }
    OpenSession.SessionDatabase.close();
    QFile::remove(tmtest::tempRoot() + "/session.tsd");
    SessionBuilder empty;
    // Leaves out no field but adds no row either, which gives a complete table that is empty.
    empty.mitchell(3).settingsWithout({});
    open(empty);
    OptionsDialog options;
    EXPECT_TRUE(options.check("chkOverzicht")->isEnabled());
    EXPECT_FALSE(marked(options.check("chkOverzicht")));
    EXPECT_FALSE(options.control("cboExistingProfiles")->isEnabled());
}

TEST_F(SessionSource, SwitchingBackReloadsTheProfileAndUnlocks) {
    // The last two fields lock groups of option buttons, and the player names field also disables
    // the name settings button that depends on it.
    open(only({{"ShowResults", false}, {"TM2ShowPlayerNames", 0}, {"TM2PairNumberEntry", 1}}));
    OptionsDialog options;
    EXPECT_FALSE(options.button("optPlayernames_1")->isEnabled());
    EXPECT_FALSE(options.button("cmdNameSettings")->isEnabled());
    EXPECT_TRUE(options.button("optPairNumberEntry_1")->isChecked());
    // Makes the program's own settings the source, which must release all the locked options in
    // the open dialog, without a reload by the test.
    options.button("optSettings_1")->setChecked(true); // asks nothing
    EXPECT_TRUE(options.check("chkOverzicht")->isEnabled());
    EXPECT_TRUE(options.button("optPlayernames_1")->isEnabled());
    EXPECT_TRUE(options.button("optPairNumberEntry_2")->isEnabled());
    EXPECT_TRUE(options.check("chkRESETFunctionKey")->isEnabled());
    EXPECT_TRUE(options.control("cboExistingProfiles")->isEnabled());
    EXPECT_TRUE(marked(options.check("chkOverzicht"))); // the marks stay
}
