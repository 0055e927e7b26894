#include "DealExportFixture.h"
#include "database/SaveSessionAs.h"
#include "database/SessionHandle.h"
#include "support/ErrorNumber.h"
#include "support/TestHarness.h"

namespace tmtest {
namespace {

using namespace tally;

TEST_F(DealExportTest, TheLoadedLibraryExportsThroughTheHoldersPrompts) {
    rounds(1, {{1, 2}});
    deals(1, 1, 2);
    QString error;
    const std::unique_ptr<DealFileExporter> exporter = CreateDealFileExporter(&error);
    ASSERT_TRUE(exporter) << error.toStdString();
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
    OpenSession.SessionDatabase = std::move(m_db);
    OpenSession.SessionOpen = true;
    prompts().answerSaveFile(m_folder + "/gone/deals.pbn");
    answerOk();
    ExportHandRecords(PbnDealFile);
    ASSERT_EQ(prompts().messages().size(), 1u);
    const QString box = prompts().messages()[0].text;
    EXPECT_TRUE(box.contains("Error: 76")) << box.toStdString();
    EXPECT_TRUE(box.contains(m_folder + "/gone/deals.pbn")) << box.toStdString();
}

} // namespace
} // namespace tmtest
