/*
 * Checks how terminal profiles travel between their .cfg files, the options dialog and the
 * settings store. A test writes profile files based on a fixture, names one of them as last used,
 * opens the dialog and changes or switches something, then looks at the files, the stored settings
 * and the messages shown. The files and settings must be written before the dialog is constructed,
 * and prompt answers queued before the action that asks for them. Where a test expects no
 * question, it queues no answer.
 */
#include "OptionsFixture.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tally;
using tmtest::OptionsDialog;
using tmtest::storedSetting;
using tmtest::storeSetting;

namespace {

QString profileFolder() {
    return GetTMProfileLocation();
}

// Takes the bare profile name as it appears in the list, without folder or extension.
QString profileFile(const QString& name) {
    return profileFolder() + "/" + name + ".cfg";
}

// Returns bytes so that line endings take part in the comparison. A file that cannot be opened
// gives an empty array, which then fails the checks for expected content.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Serves both as the expected content of a newly written profile and as the starting point for
// profiles the tests alter.
QByteArray defaultProfile() {
    return readBytes(tmtest::sourceDir() + "/tests/fixtures/default-profile.cfg");
}

void writeProfile(const QString& name, const QByteArray& bytes) {
    tmtest::writeTextFile(profileFile(name), bytes);
}

// This program's own settings, with `profile` as the last one used.
void useOwnSettings(const QString& profile) {
    // With "no" the scoring program is the source instead, and closing the dialog then asks
    // nothing about the profile. Both values have to be stored before the dialog opens.
    storeSetting("OverrideDbSettings", "yes");
    storeSetting("LastUsedProfile", profile);
}

// Keeps the order of the list, so comparing the result checks the order along with the names.
QStringList listed(const OptionsDialog& options) {
    QStringList names;
    QComboBox* list = options.combo("cboExistingProfiles");
    for (int i = 0; i < list->count(); ++i)
        names << list->itemText(i);
    return names;
}

} // namespace

// Nothing is prepared here: opening the dialog is enough to create the file, byte for byte equal
// to the fixture. Delete is disabled because this is the only profile; a sole profile with another
// name is treated the same way in the deletion test.
TEST(TerminalProfiles, FirstOpeningWritesTheDefaultProfile) {
    OptionsDialog options;
    EXPECT_EQ(readBytes(profileFile("default")), defaultProfile());
    EXPECT_EQ(listed(options), QStringList{"default"});
    EXPECT_EQ(options.combo("cboExistingProfiles")->currentText(), "default");
    EXPECT_FALSE(options.button("cmdDeleteProfile")->isEnabled());
}

TEST(TerminalProfiles, RewriteKeepsForeignLines) {
    QByteArray bytes = defaultProfile();
    // Plants a comment ahead of the first section and an unknown key inside it, both of which the
    // rewrite has to leave in place.
    bytes.replace("[Tallymaker]\r\n", "; kept\r\n[Tallymaker]\r\nForeign=1\r\n");
    // Takes out a key the program knows, so the rewrite must insert the line and cannot merely
    // replace its value.
    bytes.replace("SummaryPoints=1\r\n", "");
    bytes.append("\r\n[Other]\r\nKey=value\r\n");
    writeProfile("default", bytes);
    useOwnSettings("default");
    OptionsDialog options;
    // Gives OK a change that must reach both the profile file and the settings store.
    options.check("chkTDcall")->setChecked(true);
    options.ok();
    const QString text = QString::fromLatin1(readBytes(profileFile("default")));
    EXPECT_TRUE(text.startsWith("; kept\r\n[Tallymaker]\r\nForeign=1\r\n"));
    EXPECT_TRUE(text.contains("\r\n[Other]\r\nKey=value\r\n"));
    EXPECT_TRUE(text.contains("TDCall=yes\r\n"));
    EXPECT_EQ(text.count("SummaryPoints="), 1);
    // The restored key belongs inside its own section, after the [TallymakerII] header and before
    // [Other], and not at the end of the file. If the key were missing, its index of -1 would fail
    // the first comparison.
    const qsizetype second = text.indexOf("[TallymakerII]");
    const qsizetype points = text.indexOf("SummaryPoints=1");
    EXPECT_GT(points, second);
    EXPECT_LT(points, text.indexOf("[Other]"));
    // The rewrite must find the existing header and not add a second one that differs only in
    // case.
    EXPECT_FALSE(text.contains("[tallymakerII]", Qt::CaseSensitive));
    EXPECT_EQ(storedSetting("TDCall"), "yes");
}

TEST(TerminalProfiles, SwitchAfterAChangeAsksAndSavesThePreviousProfile) {
    writeProfile("a", defaultProfile());
    QByteArray b = defaultProfile();
    // Makes b differ from a in a check box, so the cleared box after the switch shows that b was
    // really loaded.
    b.replace("NextSeatings=yes", "NextSeatings=no");
    b.replace("MaxResults=0", "MaxResults=x"); // not valid for its list: left as it was
    writeProfile("b", b);
    useOwnSettings("a");
    OptionsDialog options;
    EXPECT_TRUE(options.button("cmdDeleteProfile")->isEnabled());
    // Picking the profile that is current does nothing, not even the question.
    options.combo("cboExistingProfiles")->setCurrentIndex(0);
    options.check("chkTDcall")->setChecked(true);
    // Since b has no usable MaxResults, the 5 chosen here has to survive the switch; a valid value
    // in b would have replaced it.
    options.combo("cboMaxResults")->setCurrentIndex(5);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    options.combo("cboExistingProfiles")->setCurrentIndex(1);
    // One message in all, although the list was set twice: only the move away from the changed
    // profile asked.
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].text,
              "There are unsaved changes in current profile. Do you want to save the changes?");
    EXPECT_TRUE(readBytes(profileFile("a")).contains("TDCall=yes\r\n"));
    // The change was saved into a, while b still has the fixture's value, so the box is cleared
    // again.
    EXPECT_FALSE(options.check("chkTDcall")->isChecked());
    EXPECT_FALSE(options.check("chkNextSeatings")->isChecked());
    EXPECT_EQ(options.combo("cboMaxResults")->currentIndex(), 5);
    EXPECT_EQ(storedSetting("LastUsedProfile"), "b");
}

TEST(TerminalProfiles, NewProfileNamesChecked) {
    writeProfile("club", defaultProfile());
    useOwnSettings("club");
    struct Case {
        QString typed;
        QString refusal; // empty: accepted
        QString file;
    };
    const QString forbidden = "Profile name cannot contain any of the following characters: "
                              "/ \\ | < > : * ? \" . Please use a different profile name.";
    // "Club" collides with the existing "club", so names are compared without regard to case.
    // Spaces around a name are trimmed before it is used. The dot at the end of the forbidden list
    // closes the sentence and is not part of the list: A.B is accepted.
    std::vector<Case> cases = {
        {"Club", "A profile with this name already exists. Please use a different profile name.",
         ""},
        {"   ", "Profile name contains only spaces. Please use a different profile name.", ""},
        {"  Club2  ", "", "Club2"},
        {"A.B", "", "A.B"},
    };
    // Adds one case for each of the nine characters, such as x/y and x:y, so that each is refused
    // on its own.
    for (const QChar c : QStringLiteral("/\\|<>:*?\""))
        cases.push_back({QStringLiteral("x") + c + "y", forbidden, ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        tmtest::prompts().clear();
        // Every case gets a new dialog, but the profile files stay on disk, so Club2 already
        // exists when the later cases run.
        OptionsDialog options;
        tmtest::prompts().answerInput(c.typed);
        if (c.refusal.isEmpty()) {
            tmtest::prompts().answerMessage(PromptResult::Ok); // saved
        } else {
            tmtest::prompts().answerMessage(PromptResult::Ok);
            tmtest::prompts().answerInput(std::nullopt); // asked again: cancelled
        }
        options.click("cmdSaveAsNewProfile");
        ASSERT_FALSE(tmtest::prompts().messages().empty());
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(QFile::exists(profileFile(c.file)));
            EXPECT_EQ(options.combo("cboExistingProfiles")->currentText(), c.file);
            EXPECT_EQ(tmtest::prompts().messages()[0].text,
                      "Profile '" + c.file + "' has been successfully saved.");
        } else {
            EXPECT_EQ(tmtest::prompts().messages()[0].text, c.refusal);
        }
        options.cancel(); // after a save the snapshot is fresh: nothing asked
    }
    // Only the two accepted names have joined club.cfg. QDir::Name sorts with regard to case,
    // which puts the capitals first.
    EXPECT_EQ(QDir(profileFolder()).entryList({"*.cfg"}, QDir::Files, QDir::Name),
              QStringList({"A.B.cfg", "Club2.cfg", "club.cfg"}));
}

TEST(TerminalProfiles, DeleteSelectsDefaultOrTheFirstEntry) {
    writeProfile("default", defaultProfile());
    writeProfile("zed", defaultProfile());
    useOwnSettings("zed");
    {
        // The inner block destroys this dialog before the files are rearranged for the second
        // half.
        OptionsDialog options;
        tmtest::prompts().answerMessage(PromptResult::Yes);
        options.click("cmdDeleteProfile");
        EXPECT_EQ(tmtest::prompts().messages()[0].text,
                  "Are you sure you want to delete profile 'zed'?");
        EXPECT_EQ(tmtest::prompts().messages()[0].defaultButton, 2);
        EXPECT_EQ(listed(options), QStringList{"default"});
        EXPECT_EQ(options.combo("cboExistingProfiles")->currentText(), "default");
        EXPECT_FALSE(options.button("cmdDeleteProfile")->isEnabled());
        // The replacement profile is recorded as last used straight away, without OK.
        EXPECT_EQ(storedSetting("LastUsedProfile"), "default");
    }
    // Without a default profile the selection falls to the first entry left: c is deleted and b
    // becomes current.
    QFile::remove(profileFile("default"));
    writeProfile("b", defaultProfile());
    writeProfile("c", defaultProfile());
    useOwnSettings("c");
    tmtest::prompts().clear();
    OptionsDialog options;
    tmtest::prompts().answerMessage(PromptResult::Yes);
    options.click("cmdDeleteProfile");
    EXPECT_EQ(listed(options), QStringList{"b"});
    EXPECT_EQ(options.combo("cboExistingProfiles")->currentText(), "b");
    EXPECT_FALSE(options.button("cmdDeleteProfile")->isEnabled());
}

TEST(TerminalProfiles, ClosingAsksOnlyAboutUnsavedChangesOfOwnSettings) {
    writeProfile("default", defaultProfile());
    useOwnSettings("default");
    {
        // After Update the snapshot is fresh: Cancel asks nothing.
        OptionsDialog options;
        options.check("chkTDcall")->setChecked(true);
        tmtest::prompts().answerMessage(PromptResult::Ok);
        options.click("cmdUpdateCurrentProfile");
        EXPECT_EQ(tmtest::prompts().messages()[0].text,
                  "Profile 'default' has been successfully updated.");
        // No answer is queued for this call, because no question is expected.
        options.cancel();
        EXPECT_TRUE(readBytes(profileFile("default")).contains("TDCall=yes\r\n"));
    }
    {
        // A change then Cancel: Yes writes the profile and saves the options.
        OptionsDialog options;
        options.check("chkNoPlayByTD")->setChecked(true);
        tmtest::prompts().answerMessage(PromptResult::Yes);
        options.cancel();
        EXPECT_EQ(tmtest::prompts().messages().back().text,
                  "You have unsaved changes in current profile. Save the changes? Yes/No?");
        EXPECT_TRUE(readBytes(profileFile("default")).contains("NoPlayByTD=yes\r\n"));
        EXPECT_EQ(storedSetting("NoPlayByTD"), "yes");
    }
    // The scoring program as the source: closing never asks.
    storeSetting("OverrideDbSettings", "no");
    OptionsDialog options;
    // The saves above left TDCall on, so clearing it is a genuine change; only the source of the
    // settings keeps the dialog from asking.
    options.check("chkTDcall")->setChecked(false);
    options.cancel();
    EXPECT_TRUE(options.dialog().unloaded());
}
