/*
 * Drives the import and upload dialogs without a user: widgets are found by object name and set,
 * prompt answers are queued before the call that raises them, and afterwards the messages, stored
 * rows, saved settings and callbacks are compared. The import dialog receives three callbacks that
 * append to one list, which makes their order checkable. Section rows, settings and the global
 * link state are put in place before a dialog is constructed, because the tests read its state
 * straight after construction.
 */
#include "handrecords/ImportFilesDialog.h"
#include "handrecords/UploadHandRecordDialog.h"

#include "ImportFixture.h"
#include "common/SectionAppFlags.h"
#include "link/LinkState.h"
#include "platform/SettingsStore.h"
#include "platform/db/Schema.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>

namespace tmtest {
namespace {

using namespace tally;

class Dialogs : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        // The expected section lists and prompt counts depend on exactly the three sections
        // inserted next, so rows left by the base fixture must go.
        db().execute(R"(DELETE FROM "Section")");
        for (int section = 1; section <= 3; ++section)
            db().execute(R"(INSERT INTO "Section" ("ID", "Letter", "Session") VALUES (?, ?, 1))",
                         {section, QString(QChar('A' + section - 1))});
        db().createTable({"Tables",
                          {db::FieldDef::integer("Section"), db::FieldDef::integer("Table"),
                           db::FieldDef::integer("ComputerID")},
                          {}});
    }
    // The callbacks write into this fixture's list, so the returned object must not outlive the
    // fixture. The last one also notes the section list it was handed.
    ImportFollowUps recording() {
        return {[this] { followUps << "analyse"; }, [this](QWidget*) { followUps << "app"; },
                [this](const QString& sections) { followUps << "send " + sections; }};
    }
    // A non-fatal check is used because a fatal one cannot stand in a function that returns a
    // value. The message names the missing widget.
    template <typename Widget> static Widget* child(QWidget& dialog, const char* name) {
        Widget* const widget = dialog.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString dupFile(const char* name) {
        return file(name, dupRecord(HoldingsOfDeal(deals[0]), "  1"));
    }
    QStringList followUps;
};

TEST_F(Dialogs, OneFileForAllSectionsWarnsPerSectionForAForeignExtension) {
    frmImportFiles dialog(recording());
    EXPECT_EQ(dialog.sectionList(), "1,2,3,");
    // Box 0 holds the single file for all sections; the boxes for separate files are numbered by
    // section ID.
    child<QLineEdit>(dialog, "txtSelectImportFile_0")->setText(file("deals.txt", "x"));
    // The refusal is repeated for each of the three sections, so three answers must be waiting.
    for (int section = 0; section < 3; ++section)
        prompts().answerMessage(PromptResult::Ok);
    dialog.importFiles();
    EXPECT_EQ(prompts().messages().size(), 3u);
    EXPECT_EQ(prompts().messages()[0].text, "No valid hand record file selected.");
    EXPECT_TRUE(followUps.isEmpty());
}

TEST_F(Dialogs, PerSectionSummaryAndFollowUpsInOrder) {
    SettingsStore::save("WTCP", "App", "AppPublication", "yes");
    // Declared before its installer, so it is destroyed after it and stays valid while installed.
    struct : SectionAppFlags {
        bool showInApp(int section) const override { return section == 2; }
    } inApp;
    const SectionAppFlags::ScopedInstall installed(inApp);
    StationLink.ServerFound = true;
    StationLink.PacketMode = 1;
    frmImportFiles dialog(recording());
    EXPECT_TRUE(child<QCheckBox>(dialog, "chkUploadToApp")->isChecked());
    // The analysis box cannot be changed here, yet the analysis still runs first among the
    // follow-ups.
    EXPECT_FALSE(child<QCheckBox>(dialog, "chkAnalyse")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(dialog, "chkTM2upload")->isChecked());
    child<QRadioButton>(dialog, "optSpecifyFileForEachSection")->setChecked(true);
    // The upper-case extension is deliberate: it must be accepted like the lower-case one. Section
    // 2 gets no file.
    child<QLineEdit>(dialog, "txtSelectImportFile_1")->setText(dupFile("a.DUP"));
    child<QLineEdit>(dialog, "txtSelectImportFile_3")->setText(dupFile("c.dup"));
    prompts().answerMessage(PromptResult::Yes);
    dialog.importFiles();
    EXPECT_EQ(prompts().messages().back().text,
              "DUP files successfully imported.\r\rThis window will now automatically close and "
              "the following operations will be performed:\r\r- Analysis of makeable contracts\r"
              "- Uploading hand records (including makeable contracts) to Tallymaker app\r"
              "- Uploading hand records to Tallymaker II scoring system\r\rPress Yes to continue. "
              "Press No to abort.");
    // The station upload names all three sections, although section 2 received no deals in this
    // import.
    EXPECT_EQ(followUps, QStringList({"analyse", "app", "send 1,2,3,"}));
    EXPECT_EQ(stored(1).size(), 1);
    EXPECT_EQ(stored(3).size(), 1);
    EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "AutoUploadHandrecordToTM2", ""), "yes");
}

TEST_F(Dialogs, NoKeepsTheDealsAndAnEmptyLastBoxLeavesPercentFEmpty) {
    frmImportFiles dialog(recording());
    child<QRadioButton>(dialog, "optSpecifyFileForEachSection")->setChecked(true);
    child<QLineEdit>(dialog, "txtSelectImportFile_1")->setText(dupFile("a.dup"));
    prompts().answerMessage(PromptResult::No);
    dialog.importFiles();
    // The file type in the message follows the last section's box. Section 3 is empty here, so the
    // text begins with the space that would follow the type.
    EXPECT_TRUE(prompts().messages().back().text.startsWith(" files successfully imported."));
    EXPECT_EQ(dialog.result(), QDialog::Rejected); // still open: not accepted
    // The question comes after the import: No cancels the follow-ups but does not take back the
    // stored deal.
    EXPECT_EQ(stored(1).size(), 1);
    EXPECT_TRUE(followUps.isEmpty());
}

TEST_F(Dialogs, DisabledBaseStationBoxLeavesTheSettingAlone) {
    SettingsStore::save("WTCP", "Settings", "AutoUploadHandrecordToTM2", "yes");
    // With no server found, closing the dialog must not write the box's state over the saved
    // "yes".
    StationLink.ServerFound = false;
    frmImportFiles dialog(recording());
    dialog.reject();
    EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "AutoUploadHandrecordToTM2", ""), "yes");
}

TEST_F(Dialogs, ScrollBarFromSevenSections) {
    for (int section = 4; section <= 7; ++section)
        db().execute(R"(INSERT INTO "Section" ("ID", "Letter", "Session") VALUES (?, 'X', 1))",
                     {section});
    // This dialog must be built before section 7 is deleted. It keeps the scroll bar chosen for
    // seven sections, while the next one sees six.
    frmImportFiles seven(recording());
    db().execute(R"(DELETE FROM "Section" WHERE "ID" = 7)");
    frmImportFiles six(recording());
    const auto* area = six.findChild<QAbstractScrollArea*>("picBack");
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(seven.findChild<QAbstractScrollArea*>("picBack")->verticalScrollBarPolicy(),
              Qt::ScrollBarAlwaysOn);
}

// Mode "1" offers the sections whose tables belong to this client: ID 4 has section 1. Mode "0"
// offers the sections that have tables, so section 2 appears once despite its two rows and section
// 3 is left out.
TEST_F(Dialogs, UploadOffersSectionsByProgramMode) {
    OpenSession.ThisClientID = 4;
    db().execute(R"(INSERT INTO "Tables" ("Section", "Table", "ComputerID") VALUES (1, 1, 4),
                    (2, 1, 5), (2, 2, 5))");
    QStringList sent;
    const auto send = [&sent](const QString& sections) { sent << sections; };
    for (const auto& [mode, offered] : {std::pair{"1", QStringList{"Section A"}},
                                        std::pair{"0", QStringList{"Section A", "Section B"}}}) {
        SCOPED_TRACE(mode);
        SettingsStore::save("WTCP", "Settings", "Programmode", mode);
        frmUploadHandRecord dialog(send);
        auto* list = child<QListWidget>(dialog, "lstSections");
        QStringList items;
        for (int row = 0; row < list->count(); ++row)
            items << list->item(row)->text();
        EXPECT_EQ(items, offered);
        // Drops whatever selection the dialog starts with, so that the first upload has nothing to
        // send and must ask.
        list->clearSelection();
        prompts().answerMessage(PromptResult::Ok);
        dialog.upload();
        EXPECT_EQ(prompts().messages().back().text, "Please select one or more sections.");
        // The last row is Section A in mode "1" and Section B in mode "0", which gives "1," and
        // then "2,". The refused uploads add nothing.
        list->item(list->count() - 1)->setSelected(true);
        dialog.upload();
    }
    EXPECT_EQ(sent, QStringList({"1,", "2,"}));
}

} // namespace
} // namespace tmtest
