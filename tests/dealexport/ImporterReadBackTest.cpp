/*
 * Exports the same 24 boards as PBN and then as DUP from one exporter, and has each file read back
 * with the section's deals as the yardstick.
 */
#include "DealExportFixture.h"
#include "support/TestHarness.h"

namespace tmtest {
namespace {

TEST_F(DealExportTest, TheProgramsImportersReadTheExportedFilesBack) {
    rounds(1, {{1, 12}, {13, 24}});
    deals(1, 1, 24);
    evaluate(1, 1, {9, 10, 3, 4, 8}, {4, 3, 10, 9, 5});
    answerOk();
    m_exporter.generatePBNFile();
    expectReadsBack(m_folder + "/deals.pbn", 1, 24);
    m_exporter.setOutputFile(m_folder + "/deals.dup");
    answerOk();
    m_exporter.generateDUPFile();
    expectReadsBack(m_folder + "/deals.dup", 1, 24);
}

} // namespace
} // namespace tmtest
