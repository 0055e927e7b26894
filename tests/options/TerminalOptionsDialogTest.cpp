/*
 * Drives the terminal options dialog through its named controls and checks what it shows, what it
 * stores and what it refuses. Most tests put texts in the settings store first, then build the
 * dialog, change controls, call ok() and read the store back. Stored texts must be in place before
 * the dialog is built, because its controls are filled from them. The page layout is tested twice,
 * as a plain function over a table of inputs and through the tabs of a built dialog. The last
 * tests cover what OK sends to a station and a child dialog that hides instead of closing.
 */
#include "OptionsFixture.h"
#include "common/Texts.h"
#include "link/LinkFixture.h"
#include "link/LinkState.h"
#include "options/PageLayout.h"
#include "options/TerminalOptionCatalogue.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace tally;
using tmtest::OptionsDialog;
using tmtest::storedSetting;
using tmtest::storeSetting;

namespace {

// Asks whether a key exists, not what it holds, so even a default written by a refused save counts
// as a write.
bool anyOptionStored() {
    for (const TerminalOption& option : TerminalOptions()) {
        if (SettingsStore::contains(kSettingsApp, "Settings", option.key()))
            return true;
    }
    // This key is asked for by name beside the catalogue's options, as the defaults test also
    // checks it apart from them.
    return SettingsStore::contains(kSettingsApp, "Settings", "OverrideDbSettings");
}

} // namespace

TEST(TerminalOptionsDialog, DefaultsShownAndSavedInTheirStoredForms) {
    // Nothing is stored beforehand, so the controls can only show defaults.
    OptionsDialog options;
    for (const char* on :
         {"chkOverzicht", "chkEigenScore", "chkShowPercentage", "chkGroupSections", "chkBoardOrder",
          "chkShowPairNumbers", "chkValidateHandRecord", "chkBoardsToGo", "chkNextSeatings",
          "chkAutoBoardNumber", "chkRESETFunctionKey"})
        EXPECT_TRUE(options.check(on)->isChecked()) << on;
    for (const char* off :
         {"chkRepeatResults", "chkLeadCard", "chkValidateLeadCard", "chkMemberNumbers",
          "chkNumberValidation", "chkGameSummary", "chkRecording_1", "chkTDcall", "chkLeadingZero"})
        EXPECT_FALSE(options.check(off)->isChecked()) << off;
    EXPECT_EQ(options.combo("cboMaxResults")->currentText(), "Unlimited");
    EXPECT_EQ(options.combo("cboResultsOverviewType")->currentIndex(), 0);
    EXPECT_EQ(options.combo("cboResultEntry")->currentText(), "Up/down tricks");
    EXPECT_TRUE(options.button("optScorePerspective_1")->isChecked());
    EXPECT_TRUE(options.button("optContractWeergave_1")->isChecked());
    EXPECT_EQ(options.combo("cboContractNotatie_0")->currentText(), "C");
    EXPECT_EQ(options.combo("cboContractNotatie_4")->currentText(), "NT");
    EXPECT_EQ(options.text("txtAutoPowerOff")->text(), "20");
    EXPECT_EQ(options.combo("cmbWachttijd")->currentText(), "2");
    EXPECT_EQ(options.combo("cboRanking")->currentIndex(), 0);
    EXPECT_TRUE(options.button("optSummaryPoints_1")->isChecked());
    EXPECT_TRUE(options.button("optPlayernames_0")->isChecked());
    EXPECT_TRUE(options.button("optPairNumberEntry_0")->isChecked());
    EXPECT_TRUE(options.button("optEnterHandRecord_0")->isChecked());
    EXPECT_TRUE(options.button("optNameSource_0")->isChecked());
    EXPECT_EQ(options.text("txtPIN")->text(), "5917");
    EXPECT_TRUE(options.button("optSettings_0")->isChecked());
    // The ampersand is part of the button's text: Qt shows it as the underline of the shortcut
    // letter. The part in brackets is the wording while no session is active.
    EXPECT_EQ(options.button("optSettings_0")->text(), "Scoring &program  (No session active)");

    options.ok();
    EXPECT_TRUE(options.dialog().unloaded());
    // The catalogue's own default text is the expected value, so turning each control back into
    // text must reproduce it exactly. A new catalogue option that the dialog does not save fails
    // here without a change to the test.
    for (const TerminalOption& option : TerminalOptions())
        EXPECT_EQ(storedSetting(option.key()), QLatin1String(option.setting->defaultText))
            << option.key().toStdString();
    // The text that goes with optSettings_0, the choice found checked above.
    EXPECT_EQ(storedSetting("OverrideDbSettings"), "no");
}

// OK is the default button: Enter in a box saves as OK does.
TEST(TerminalOptionsDialog, EnterSavesAsOk) {
    OptionsDialog options;
    // The dialog must be shown: Qt clicks a dialog's default button on Enter only while that
    // button is visible.
    options.dialog().show();
    QLineEdit* pin = options.text("txtPIN");
    pin->setFocus();
    pin->setText("1234");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The event goes straight to the box. The line edit leaves Return unaccepted, so Qt passes it
    // on to the dialog, which clicks its default button.
    QCoreApplication::sendEvent(pin, &enter);
    EXPECT_TRUE(options.dialog().unloaded());
    // Unloading alone would not tell saving from cancelling; the result does.
    EXPECT_EQ(options.dialog().result(), QDialog::Accepted);
    EXPECT_EQ(storedSetting("PIN"), "1234");
}

TEST(TerminalOptionsDialog, StoredTextsDecodedAsTheGettersRead) {
    // The capital matters: "Yes" does not count as "yes", so the box comes up clear although its
    // default is checked, and the box that depends on it is disabled.
    storeSetting("PreviousResults", "Yes");
    // The leading digits are read and the rest is dropped, giving 12.
    storeSetting("AutoPowerOffPeriod", "12abc");
    storeSetting("MemberNumbers", "yes");
    // One stored number fills two controls: 3 ticks chkNumberValidation and also picks the entry
    // in cboValidationRule. The list is enabled only because the number check is on.
    storeSetting("MemberNumberValidation", "3");
    storeSetting("VerificationMessage", "9"); // beyond the list: no entry chosen
    storeSetting("ResultEntry", "x");         // cannot be read: the control stays as it was
    OptionsDialog options;
    EXPECT_FALSE(options.check("chkOverzicht")->isChecked());
    EXPECT_FALSE(options.check("chkEigenScore")->isEnabled());
    EXPECT_EQ(options.text("txtAutoPowerOff")->text(), "12");
    EXPECT_TRUE(options.check("chkNumberValidation")->isChecked());
    EXPECT_EQ(options.combo("cboValidationRule")->currentText(),
              "Australian Bridge Federation (ABF)");
    EXPECT_TRUE(options.combo("cboValidationRule")->isEnabled());
    EXPECT_EQ(options.combo("cmbWachttijd")->currentIndex(), -1);
    EXPECT_EQ(options.combo("cboResultEntry")->currentIndex(), -1);

    // A stored but empty text is not the same as a missing one: it reads as 0, while a missing one
    // shows the default 20. A second dialog is needed because the first has already read its
    // settings.
    storeSetting("AutoPowerOffPeriod", "");
    OptionsDialog empty;
    EXPECT_EQ(empty.text("txtAutoPowerOff")->text(), "0");
}

// Every check comes before the first write: a refused OK leaves the settings as they were.
TEST(TerminalOptionsDialog, RefusedSaveWritesNothing) {
    struct Case {
        const char* powerOff;
        const char* pin;
        bool ruleMissing;
        const char* message;
    };
    // The power-off cases sit just outside both ends of the range, 4 and 100, with an empty text
    // between them. Each case breaks one rule and keeps the other values valid, so the single
    // message expected can only come from that rule.
    const Case cases[] = {
        {"4", "5917", false, "Autopower-off time should be between 5 and 99 seconds."},
        {"", "5917", false, "Autopower-off time should be between 5 and 99 seconds."},
        {"100", "5917", false, "Autopower-off time should be between 5 and 99 seconds."},
        {"20", "591", false, "PIN code must be four digits."},
        {"20", "5917", true,
         "Select a federation validation rule for validating the member numbers."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.powerOff) + "/" + c.pin);
        // The prompts outlive a round of the loop, so they are cleared to let the count of one
        // message below hold for this case alone.
        tmtest::prompts().clear();
        OptionsDialog options;
        options.text("txtAutoPowerOff")->setText(c.powerOff);
        options.text("txtPIN")->setText(c.pin);
        // Changed so that a save that wrote some options before it checked the rest would have
        // something to write.
        options.check("chkTDcall")->setChecked(true); // a second-page option
        if (c.ruleMissing) {
            // The member-number box goes first because chkNumberValidation depends on it. No rule
            // is picked in the list, which is what the message complains about.
            options.check("chkMemberNumbers")->setChecked(true);
            options.check("chkNumberValidation")->setChecked(true);
        }
        // The answer is queued before OK because the message is asked while ok() runs.
        tmtest::prompts().answerMessage(PromptResult::Ok);
        options.ok();
        ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
        EXPECT_EQ(tmtest::prompts().messages()[0].text, c.message);
        EXPECT_FALSE(options.dialog().unloaded());
        EXPECT_FALSE(anyOptionStored());
    }
    // The two ends of the range, 5 and 99, are themselves accepted. This loop must follow the
    // refused cases: its saves fill the store, and anyOptionStored() would then be true for every
    // case after it.
    for (const char* accepted : {"5", "99"}) {
        OptionsDialog options;
        options.text("txtAutoPowerOff")->setText(accepted);
        options.ok();
        EXPECT_TRUE(options.dialog().unloaded());
        EXPECT_EQ(storedSetting("AutoPowerOffPeriod"), accepted);
    }
}

TEST(TerminalOptionsDialog, PageLayoutByBaseStation) {
    // With a station found, the connected type decides and the last used type is ignored: row 0
    // has last used type 4 and still gets one page, while row 5, connected type 4, gets two. With
    // none found, the last used type counts, so rows 6 and 11, both 4, get two pages. Language
    // matters when no type is known: rows 8 and 9 differ only in it, and only language 1 is
    // reduced.
    struct Row {
        PageLayoutInputs in;
        TerminalPageLayout out;
    };
    // found, connected type, companion, last used type, language -> reduce, recorder, one page
    const Row rows[] = {
        {{true, 0, false, 4, 0}, {true, false, true}},
        {{true, 0, true, 4, 0}, {true, false, true}},
        {{true, 2, false, -1, 1}, {false, true, true}},
        {{true, 1, true, 0, 1}, {false, false, true}},
        {{true, 3, false, 0, 0}, {false, false, true}},
        {{true, 4, false, 0, 0}, {false, false, false}},
        {{false, 0, true, 4, 0}, {true, false, false}},
        {{false, 0, false, 0, 0}, {true, false, true}},
        {{false, 0, false, -1, 1}, {true, false, true}},
        {{false, 0, false, -1, 0}, {false, false, true}},
        {{false, 0, false, 3, 1}, {false, false, true}},
        {{false, 0, false, 4, 1}, {false, false, false}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const TerminalPageLayout layout = DecidePageLayout(rows[i].in);
        // The fields are compared one by one, so a failure names both the row and the field.
        EXPECT_EQ(layout.reduce, rows[i].out.reduce) << "row " << i;
        EXPECT_EQ(layout.recorder, rows[i].out.recorder) << "row " << i;
        EXPECT_EQ(layout.singlePage, rows[i].out.singlePage) << "row " << i;
    }
    // Never detected, language 1: reduced, one page.
    SetLanguage(1);
    // The same inputs as row 8, now gathered by the dialog itself. The single page shows as one
    // tab and a hidden fraOptional.
    OptionsDialog options;
    EXPECT_TRUE(options.dialog().pageLayout().reduce);
    EXPECT_EQ(options.control<QTabBar>("TabStrip1")->count(), 1);
    EXPECT_TRUE(options.control("fraOptional")->isHidden());
}

TEST(TerminalOptionsDialog, TabsShowTheirPage) {
    // Last used type 4 with no station found is a case with two pages, so both tabs exist.
    storeSetting("LastUsedServerType", "4");
    OptionsDialog options;
    auto* tabs = options.control<QTabBar>("TabStrip1");
    // Stops here when there is one tab, since selecting index 1 would then change nothing and the
    // checks below would mislead.
    ASSERT_EQ(tabs->count(), 2);
    // isHidden() tells the page's own state even while the dialog is not on screen; isVisible()
    // would also need every parent to be visible.
    EXPECT_FALSE(options.control("fraOptions_0")->isHidden());
    EXPECT_TRUE(options.control("fraOptions_1")->isHidden());
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(options.control("fraOptions_0")->isHidden());
    EXPECT_FALSE(options.control("fraOptions_1")->isHidden());
    tabs->setCurrentIndex(0);
    EXPECT_FALSE(options.control("fraOptions_0")->isHidden());
    EXPECT_TRUE(options.control("fraOptions_1")->isHidden());
}

TEST(TerminalOptionsDialog, PinTakesDigitsAndBackspaceOnly) {
    OptionsDialog options;
    QLineEdit* pin = options.text("txtPIN");
    pin->clear();
    // Sends the key press straight to the box, so no focus is needed. sendEvent() returns after
    // the event is handled, which lets the event live on the stack.
    const auto type = [pin](Qt::Key key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(pin, &press);
    };
    // The key code is unknown throughout, so only the text can decide. The letter and the signs
    // are dropped, 1 to 4 are kept, and 5 is refused because four digits are already in.
    for (const char* key : {"1", "a", "-", ",", ".", "2", "3", "4", "5"})
        type(Qt::Key_unknown, key);
    EXPECT_EQ(pin->text(), "1234");
    type(Qt::Key_Backspace, "\b");
    EXPECT_EQ(pin->text(), "123");
}

// The rules run on value changes, from code as from the director; an unchanged value runs none.
TEST(TerminalOptionsDialog, DependencyRules) {
    OptionsDialog o;
    // Puts a control's state in one text: enabled or disabled, then checked or clear for a button,
    // or the current index for a list, as in "disabled,1".
    const auto state = [&o](const char* name) {
        QWidget* control = o.control(name);
        QString s = control->isEnabled() ? "enabled" : "disabled";
        if (auto* box = qobject_cast<QAbstractButton*>(control))
            s += box->isChecked() ? ",checked" : ",clear";
        if (auto* list = qobject_cast<QComboBox*>(control))
            s += "," + QString::number(list->currentIndex());
        return s;
    };

    // The member-number cascade.
    o.check("chkMemberNumbers")->setChecked(true);
    // Everything under the member-number box is switched on first, so that clearing that box has
    // something to undo.
    for (const char* name : {"chkMemberNumbersCompulsory", "chkNumberValidation",
                             "chkEnterNumbersEachRound", "chkPreloadMemberNumbers"})
        o.check(name)->setChecked(true);
    o.combo("cboValidationRule")->setCurrentIndex(1);
    o.check("chkMemberNumbers")->setChecked(false);
    for (const char* name : {"chkMemberNumbersCompulsory", "chkNumberValidation",
                             "chkEnterNumbersEachRound", "chkPreloadMemberNumbers"})
        EXPECT_EQ(state(name), "disabled,clear") << name;
    // The list is only disabled; its chosen rule, index 1, survives, unlike the ticks of the
    // boxes.
    EXPECT_EQ(state("cboValidationRule"), "disabled,1");
    // Ticking the box again enables its dependents but does not bring their ticks back.
    // chkPreloadMemberNumbers stays disabled, so it needs more than this box, and the rule list
    // waits for chkNumberValidation.
    o.check("chkMemberNumbers")->setChecked(true);
    for (const char* name :
         {"chkMemberNumbersCompulsory", "chkNumberValidation", "chkEnterNumbersEachRound"})
        EXPECT_EQ(state(name), "enabled,clear") << name;
    EXPECT_EQ(state("chkPreloadMemberNumbers"), "disabled,clear");
    EXPECT_EQ(state("cboValidationRule"), "disabled,1");

    // Recording: boxes 2 and 3 follow "Record play", whichever box changed.
    o.check("chkRecording_0")->setChecked(true);
    // Box 0 has changed, but box 1 is still clear, so box 2 stays disabled.
    EXPECT_EQ(state("chkRecording_2"), "disabled,clear");
    o.check("chkRecording_1")->setChecked(true);
    EXPECT_EQ(state("chkRecording_3"), "enabled,clear");

    // Ranking, game summary and its points.
    o.combo("cboRanking")->setCurrentIndex(-1);
    // The default ranking is index 0, so moving to -1 is a real change and runs the rule.
    EXPECT_EQ(state("chkGameSummary"), "enabled,clear");
    o.check("chkGameSummary")->setChecked(true);
    EXPECT_EQ(state("optSummaryPoints_0"), "enabled,clear");
    o.combo("cboRanking")->setCurrentIndex(0);
    EXPECT_EQ(state("chkGameSummary"), "disabled,clear");
    // The choice of points is only disabled and keeps its checked button, while the game summary
    // box above loses its tick.
    EXPECT_EQ(state("optSummaryPoints_1"), "disabled,checked");

    // Previous results govern the results list on the second page as well.
    o.check("chkOverzicht")->setChecked(false);
    for (const char* name : {"chkEigenScore", "chkRepeatResults", "cboMaxResults", "lblMaxResults",
                             "cboResultsOverviewType"})
        EXPECT_FALSE(o.control(name)->isEnabled()) << name;

    // Lead card; a value set to what it already is runs no rule.
    o.check("chkLeadCard")->setChecked(true);
    o.check("chkValidateLeadCard")->setChecked(true);
    o.check("chkLeadCard")->setChecked(false);
    EXPECT_EQ(state("chkValidateLeadCard"), "disabled,clear");
    // Sets up by hand a state the rule would not leave. The lead card box is already clear, so
    // clearing it again emits no signal and the state survives; had the rule run, it would read
    // "disabled,clear".
    o.check("chkValidateLeadCard")->setEnabled(true);
    o.check("chkValidateLeadCard")->setChecked(true);
    o.check("chkLeadCard")->setChecked(false);
    EXPECT_EQ(state("chkValidateLeadCard"), "enabled,checked");

    // Player names, score recap, automatic board number, hand-record entry.
    o.button("optPlayernames_1")->setChecked(true);
    EXPECT_TRUE(o.button("cmdNameSettings")->isEnabled());
    // Checking one radio button unchecks the other, so the rule runs in both directions. Button 1
    // has to come first, since button 0 is checked by default.
    o.button("optPlayernames_0")->setChecked(true);
    EXPECT_FALSE(o.button("cmdNameSettings")->isEnabled());
    o.check("chkScoreRecap")->setChecked(true);
    EXPECT_EQ(state("chkAllowScoreErase"), "enabled,clear");
    o.check("chkAutoBoardNumber")->setChecked(false);
    EXPECT_EQ(state("chkFirstBoardManually"), "disabled,clear");
    o.check("chkEnterHandrecords")->setChecked(true);
    EXPECT_EQ(state("optEnterHandRecord_1"), "enabled,clear");
}

// Adds nothing to the link fixture but a suite name of its own.
class TerminalOptionsWithStation : public LinkTest {};

TEST_F(TerminalOptionsWithStation, OkSendsScoreSettingsOnlyWithTheByteProtocol) {
    sim::StationOptions byteStation = ByteStationOptions();
    byteStation.firmware = "1.2.0";
    useStation(byteStation);
    StationLink.ServerFound = true;
    {
        // The block destroys this dialog before the station is exchanged below.
        OptionsDialog options;
        EXPECT_EQ(options.dialog().connectedServerType(), 3);
        options.ok();
    }
    // One command in all reaches the station, so OK sends nothing else beside it.
    EXPECT_EQ(station().executed().size(), 1u);
    EXPECT_EQ(station().executed()[0][0], 21);

    useStation({}); // the packet protocol
    StationLink.ServerFound = true;
    OptionsDialog options;
    options.ok();
    EXPECT_TRUE(options.dialog().unloaded());
    // The dialog has unloaded, so OK ran to its end and simply had nothing to send to this
    // station.
    EXPECT_TRUE(station().executed().empty());
}

// The name-source dialog only hides: its choice stays with the options and is saved by OK.
TEST(TerminalOptionsDialog, NameSettingsHiddenNotClosed) {
    OptionsDialog options;
    frmNameSettings* names = options.dialog().nameSettings();
    EXPECT_TRUE(names->isHidden());
    EXPECT_EQ(names->windowTitle(), "Name settings");
    // Both ways out are tried, the dialog's own button and the window's close box. Each round
    // shows the dialog again because the round before hid it.
    for (const bool closeBox : {false, true}) {
        names->show();
        options.button("optNameSource_2")->setChecked(true);
        if (closeBox)
            names->close();
        else
            names->findChild<QPushButton*>("cmdClose")->click();
        EXPECT_TRUE(names->isHidden());
        EXPECT_TRUE(options.button("optNameSource_2")->isChecked());
    }
    options.check("chkLeadingZero")->setChecked(true);
    options.ok();
    // The stored text is the number at the end of the chosen button's name, optNameSource_2.
    EXPECT_EQ(storedSetting("LookupTMPlayerDB"), "2");
    EXPECT_EQ(storedSetting("TextBasedNumber"), "yes");
}
