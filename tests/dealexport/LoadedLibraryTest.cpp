/*
 * Drives the export the way the program does, through an exporter obtained from
 * CreateDealFileExporter and through the ExportHandRecords command. The command works on the
 * global OpenSession, so the tests move m_db into it first and queue the file name and the box
 * answers before the call. They check that messages and error numbers reach the caller, and that
 * an export which writes nothing leaves an existing file alone.
 */
#include "DealExportFixture.h"
#include "database/SaveSessionAs.h"
#include "database/SessionHandle.h"
#include "support/ErrorNumber.h"
#include "support/TestHarness.h"

#include <QDir>

namespace tmtest {
namespace {

using namespace tally;

TEST_F(DealExportTest, TheLoadedLibraryExportsThroughTheHoldersPrompts) {
    rounds(1, {{1, 2}});
    deals(1, 1, 2);
    QString error;
    const std::unique_ptr<DealFileExporter> exporter = CreateDealFileExporter(&error);
    ASSERT_TRUE(exporter) << error.toStdString();
    // This exporter shares no settings with m_exporter, so each is made again. The event is left
    // out: the DUP export works without it, and eventDate() is expected to raise TypeMismatch
    // because of it.
    exporter->setPromptService(prompts());
    exporter->setDatabase(m_db);
    exporter->setSections({{1, "A"}});
    exporter->setOutputFile(m_folder + "/loaded.dup");
    answerOk();
    exporter->generateDUPFile();
    EXPECT_EQ(bytes(m_folder + "/loaded.dup").size(), 2 * 156);
    EXPECT_EQ(shown(), QStringList{"DUP data|File exported to: " + m_folder + "/loaded.dup"});
    expectReadsBack(m_folder + "/loaded.dup", 1, 2);
    EXPECT_EQ(exporter->lpad("7", " ", 3), "7  ");
    // The library's errors reach the holder with their numbers.
    EXPECT_EQ(errorNumberOf([&] { exporter->eventDate(); }), ErrorNumber::TypeMismatch);
}

TEST_F(DealExportTest, TheLastFilesWriteErrorReachesTheExportCommand) {
    rounds(1, {{1, 2}});
    deals(1, 1, 2);
    // The move hands the session to the command; m_db is not used again in this test.
    OpenSession.SessionDatabase = std::move(m_db);
    OpenSession.SessionOpen = true;
    // The folder does not exist, so the write fails. The box has to give both the error number and
    // the full path.
    prompts().answerSaveFile(m_folder + "/gone/deals.pbn");
    answerOk();
    ExportHandRecords(PbnDealFile);
    ASSERT_EQ(prompts().messages().size(), 1u);
    const QString box = prompts().messages()[0].text;
    EXPECT_TRUE(box.contains("Error: 76")) << box.toStdString();
    EXPECT_TRUE(box.contains(m_folder + "/gone/deals.pbn")) << box.toStdString();
}

// The file an export would replace is kept whenever the export writes none: no deals in the
// session, or missing boards the user would not have made up.
TEST_F(DealExportTest, AnExportThatWritesNothingKeepsTheFileItWouldReplace) {
    const QString bogus = "The board numbers are not continuous. Bogus record(s) will be created. "
                          "Proceed?";
    const struct {
        int16_t kind;
        bool deals; // some, with a board missing
        QString box;
    } cases[] = {
        {PbnDealFile, false,
         "PBN Data|The database contains no HandRecords, export to PBN not possible"},
        {DupDealFile, false,
         "DUP Data|The database contains no HandRecords, export to DUP not possible"},
        {PbnDealFile, true, "PBN Data|" + bogus},
        {DupDealFile, true, "DUP Data|" + bogus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box.toStdString());
        // The first two cases need a session without hand records, so the deals go in only when a
        // case first wants them; the count stops the last case from adding them twice. Boards 2
        // and 3 are the missing ones. The order of the cases matters for this reason.
        if (c.deals && !m_db.lookup(R"(SELECT COUNT(*) FROM "HandRecord")").toInt32()) {
            rounds(1, {{1, 3}});
            deals(1, 1, 1);
        }
        const QString name = c.kind == PbnDealFile ? "deals.pbn" : "deals.dup";
        writeTextFile(m_folder + '/' + name, "last week's deals");
        OpenSession.SessionDatabase = std::move(m_db);
        OpenSession.SessionOpen = true;
        // Drops the boxes of the case before, or the count of two below would not hold.
        prompts().clear();
        prompts().answerSaveFile(m_folder + '/' + name);
        // Answers are queued in the order of the boxes: replacing the file comes first, then the
        // export's own box.
        prompts().answerMessage(PromptResult::Yes); // replace the file
        prompts().answerMessage(c.deals ? PromptResult::No : PromptResult::Ok);
        ExportHandRecords(c.kind);
        // Taken back because the next case queries m_db and moves it again.
        m_db = std::move(OpenSession.SessionDatabase);
        EXPECT_EQ(shown().size(), 2);
        EXPECT_EQ(shown().last(), c.box);
        EXPECT_EQ(bytes(m_folder + '/' + name), "last week's deals");
        // The trailing wildcard and the Hidden filter would also find a leftover working file
        // whose name begins like the target's.
        EXPECT_EQ(QDir(m_folder).entryList({name + '*'}, QDir::Files | QDir::Hidden),
                  QStringList{name});
    }
}

} // namespace
} // namespace tmtest
