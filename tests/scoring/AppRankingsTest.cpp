/*
 * Checks the ranking and board-score lines that cPublish returns for one session, using rows in a
 * test database. SetUp fills three sections, moves the third to a second session, loads the
 * section table and runs the engine; a test then asks for a collection by session GUID and
 * compares it as joined text. Groups and the engine depend on the shared session state, so the
 * rows must be complete before the table is loaded and the engine runs.
 */
#include "database/SavedQueries.h"
#include "database/SessionHandle.h"
#include "database/SessionSections.h"
#include "scoring/LiveRankingPage.h"
#include "scoring/Publish.h"
#include "session/LiveSessionState.h"
#include "session/ProvisioningFixture.h"

#include <gtest/gtest.h>

using namespace tally;
using tmtest::BuiltResult;
using tmtest::SessionBuilder;

namespace {

const QString kOtherGuid = QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000000C}");

// Publishing can open the ranking page; this opener swallows the request, so no browser starts
// during a test.
class NoBrowser final : public LiveRankingOpener {
public:
    void open(const QUrl&) override {}
};

// The changed-boards set keys boards by the section's group.
class Groups final : public SessionSections {
public:
    QString letterOf(int section) const override {
        return RunningSession.SectionTable[section].Letter;
    }
    int16_t groupOf(int section) const override {
        return RunningSession.SectionTable[section].Group;
    }
    bool isOneWinnerSection(int16_t) const override { return false; }
};

BuiltResult played(int section, int table, int ns, int ew, const char* contract,
                   const char* result) {
    return {section, table, table, 1, ns, ew, "N", contract, result, QString()};
}

// Board 1 played twice in each section, +420 against -50: A scores match points with two
// winners, B cross-IMPs with one, and C (match points) belongs to another session.
class AppRankings : public ::testing::Test, public tmtest::SessionFixture {
protected:
    void SetUp() override {
        SessionBuilder builder;
        for (int s = 1; s <= 3; ++s)
            builder.mitchell(2, 1)
                .letter(QString(QChar(u'A' + s - 1)))
                .group(s)
                .scoringType(s == 2 ? 3 : 1)
                .winners(s == 2 ? 1 : 2)
                .result(played(s, 1, 1, s == 2 ? 3 : 1, "4 S", "="))
                .result(played(s, 2, 2, s == 2 ? 4 : 2, "4 S", "-1"));
        db::Database& db = session(builder);
        db.execute(R"(INSERT INTO "Session" ("ID", "Name", "GUID") VALUES (7, 'other', ?))",
                   {kOtherGuid});
        // Moved before LoadSectionTable, so the table is loaded with the change in place and C's
        // pairs must stay out of the rankings for guid.
        db.execute(R"(UPDATE "Section" SET "Session"=7 WHERE "ID"=3)");
        LoadSectionTable();
        CreateScoreUploadQueries();
        guid = RunningSession.SectionTable[1].GUID;
        engine.GetNumberOfGroups();
        engine.Process();
    }
    static QStringList texts(const AppItemList& items) {
        QStringList lines;
        for (const AppItem& item : items)
            lines << item.values().join(u'|');
        return lines;
    }

    NoBrowser browser;
    // Declared after the object it takes, so it is destroyed before that object.
    const LiveRankingOpener::ScopedInstall m_browser{browser};
    Groups groups;
    const SessionSections::ScopedInstall m_groups{groups};
    QString guid;
    cPublish engine{OpenSession.SessionDatabase};
};

// Lines read group, pair, direction, rank, score. In A, +420 beats -50, so NS 1 and EW 2 have
// 100.00. In B the difference of 470 is worth 10 IMPs, and equal scores still get separate ranks
// in pair order: 1 and 4 take ranks 1 and 2, 2 and 3 take ranks 3 and 4.
TEST_F(AppRankings, RankingsOfTheSessionOnlyRankedPerDirection) {
    engine.PubliceerTussenstand(false, false); // gives the scores, as a publication does
    engine.AddRankingToCollection(guid);
    const QStringList rankings = texts(engine.GetAppRankingsCollection(guid));
    // One ranking for the one-winner group: B1 and B4 took +10, B2 and B3 -10.
    EXPECT_EQ(rankings,
              QStringList({"1|1|NS|1|100.00", "1|1|EW|2|0.00", "1|2|NS|2|0.00", "1|2|EW|1|100.00",
                           "2|1|-|1|10.0", "2|2|-|3|-10.0", "2|3|-|4|-10.0", "2|4|-|2|10.0"}))
        << rankings.join('\n').toStdString();
    EXPECT_EQ(engine.GetAppRankingsCollection(kOtherGuid).size(), 4);
}

TEST_F(AppRankings, BoardScoresOfAllOrOfChangedBoards) {
    const QStringList all = texts(engine.GetBoardPercentagesCollection(guid, true));
    EXPECT_EQ(all, QStringList({"1|1|NS|1|100|0", "1|1|EW|1|0|0", "1|2|NS|1|0|0", "1|2|EW|1|100|0",
                                "2|1|-|1|10.0|0", "2|3|-|1|-10.0|0", "2|2|-|1|-10.0|0",
                                "2|4|-|1|10.0|0"}))
        << all.join('\n').toStdString();

    OpenSession.UpdatedBoards = std::make_unique<cUpdatedBoards>();
    EXPECT_TRUE(engine.GetBoardPercentagesCollection(guid, false).isEmpty());
    // Board 1 of group 2: just B's four lines come back, which start at index 4 of the full list.
    OpenSession.UpdatedBoards->AddBoardNumber(2, 1);
    EXPECT_EQ(texts(engine.GetBoardPercentagesCollection(guid, false)), all.mid(4));
    OpenSession.UpdatedBoards.reset();
}

} // namespace
