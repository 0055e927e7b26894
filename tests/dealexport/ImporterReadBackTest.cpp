#include "DealExportFixture.h"
#include "database/SessionHandle.h"
#include "database/SessionSections.h"
#include "fixtures/DealFixture.h"
#include "handrecords/FixedLengthReaders.h"
#include "handrecords/PbnReader.h"
#include "support/TestHarness.h"

namespace tmtest {
namespace {

using namespace tally;

class Letters final : public SessionSections {
public:
    QString letterOf(int section) const override { return QString(QChar('A' + section - 1)); }
    int16_t groupOf(int section) const override { return int16_t(section); }
    bool isOneWinnerSection(int16_t) const override { return false; }
};

// Every deal of the section as "board: holdings".
QStringList holdings(db::Database& database, int section) {
    QStringList rows;
    db::Recordset deals = database.openForwardOnly(
        R"(SELECT * FROM "HandRecord" WHERE "Section" = ? ORDER BY "Board")", {section});
    for (; !deals.eof(); deals.moveNext()) {
        QStringList cards;
        for (const char* seat : {"North", "East", "South", "West"})
            for (const char* suit : {"Spades", "Hearts", "Diamonds", "Clubs"})
                cards << deals[QString(seat) + suit].toText();
        rows << QString::number(deals["Board"].toInt32()) + ": " + cards.join('|');
    }
    return rows;
}

TEST_F(DealExportTest, TheProgramsImportersReadTheExportedFilesBack) {
    rounds(1, {{1, 12}, {13, 24}});
    deals(1, 1, 24);
    evaluate(1, 1, {9, 10, 3, 4, 8}, {4, 3, 10, 9, 5});
    answerOk();
    m_exporter.generatePBNFile();
    m_exporter.setOutputFile(m_folder + "/deals.dup");
    answerOk();
    m_exporter.generateDUPFile();

    Letters letters;
    const SessionSections::ScopedInstall installed(letters);
    Session.SessionDatabase = db::Database::create(m_folder + "/second.tsd");
    CreateDealTables(Session.SessionDatabase);
    EXPECT_TRUE(ImportPBNFile(1, m_folder + "/deals.pbn"));
    EXPECT_TRUE(ImportDUPFile(2, m_folder + "/deals.dup"));
    const QStringList exported = holdings(m_db, 1);
    ASSERT_EQ(exported.size(), 24);
    EXPECT_EQ(holdings(Session.SessionDatabase, 1), exported);
    EXPECT_EQ(holdings(Session.SessionDatabase, 2), exported);
    EXPECT_EQ(Session.SessionDatabase
                  .lookup(R"(SELECT "WestNotrump" FROM "HandEvaluation" WHERE "Section" = 1)")
                  .toInt32(),
              4);
}

} // namespace
} // namespace tmtest
