/*
 * Reads an exported deal file back in two ways and compares each with the database it was written
 * from. expectReadsBack takes the holdings and tricks of the exporting database, imports the file
 * into a new database that it makes the open session's, and compares the two. The expected
 * holdings then go to outsideParserReads, which checks the outside parser's cards against them and
 * returns the deals, contracts and events for the test's own checks. Mismatches are non-fatal
 * expectations, so one run can report several.
 */
#include "DealExportFixture.h"
#include "PbnParser.h"
#include "database/SessionHandle.h"
#include "database/SessionSections.h"
#include "fixtures/DealFixture.h"
#include "handrecords/FixedLengthReaders.h"
#include "handrecords/PbnReader.h"
#include "support/TestHarness.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QSet>

namespace tmtest {
namespace {

using namespace tally;

class Letters final : public SessionSections {
public:
    // Section numbers start at 1, so 1 gives "A" and 2 gives "B".
    QString letterOf(int section) const override { return QString(QChar('A' + section - 1)); }
    int16_t groupOf(int section) const override { return int16_t(section); }
    bool isOneWinnerSection(int16_t) const override { return false; }
};

const QStringList kSeats = {"North", "East", "South", "West"};
const QStringList kSuits = {"Spades", "Hearts", "Diamonds", "Clubs"};

// What a board without a whole deal is written as: each seat one full suit.
QStringList placeholderHoldings() {
    // The full suits land at indexes 0, 5, 10 and 15: North all spades, East all hearts, South all
    // diamonds, West all clubs. The other twelve holdings are empty.
    QStringList holdings;
    for (int seat = 0; seat < 4; ++seat)
        for (int suit = 0; suit < 4; ++suit)
            holdings << (seat == suit ? "AKQJT98765432" : "");
    return holdings;
}

// 13 cards a seat, 52 different cards.
bool isWholeDeal(const QStringList& holdings) {
    if (holdings.size() != 16)
        return false;
    // The set catches a card held twice: with 13 cards a seat but one of them repeated, every
    // count passes and the set ends at 51.
    QSet<QString> cards;
    for (int seat = 0; seat < 4; ++seat) {
        int count = 0;
        for (int suit = 0; suit < 4; ++suit)
            for (const QChar rank : holdings[seat * 4 + suit]) {
                if (!QStringLiteral("AKQJT98765432").contains(rank))
                    return false;
                // The suit number is part of the key, so the spade ace "0A" and the heart ace "1A"
                // stay different cards.
                cards.insert(QString::number(suit) + rank);
                ++count;
            }
        if (count != 13)
            return false;
    }
    return cards.size() == 52;
}

// Board number to its sixteen holdings, N E S W and within a seat S H D C.
QMap<int, QStringList> holdings(db::Database& database, int section) {
    QMap<int, QStringList> boards;
    db::Recordset deals = database.openForwardOnly(
        R"(SELECT * FROM "HandRecord" WHERE "Section" = ? ORDER BY "Board")", {section});
    for (; !deals.eof(); deals.moveNext()) {
        QStringList cards;
        // This order gives the index seat * 4 + suit that isWholeDeal and placeholderHoldings rely
        // on.
        for (const QString& seat : kSeats)
            for (const QString& suit : kSuits)
                cards << deals[seat + suit].toText();
        boards.insert(deals["Board"].toInt32(), cards);
    }
    return boards;
}

// Board number to its double-dummy tricks, seat by seat NT S H D C.
QMap<int, QStringList> tricks(db::Database& database, int section) {
    QMap<int, QStringList> boards;
    db::Recordset rows = database.openForwardOnly(
        R"(SELECT * FROM "HandEvaluation" WHERE "Section" = ? ORDER BY "Board")", {section});
    for (; !rows.eof(); rows.moveNext()) {
        QStringList counts;
        for (const QString& seat : kSeats)
            for (const char* strain : {"Notrump", "Spades", "Hearts", "Diamonds", "Clubs"})
                counts << rows[seat + strain].toText();
        boards.insert(rows["Board"].toInt32(), counts);
    }
    return boards;
}

// The outside parser's view of the file: each game's deal checked for 52 distinct cards, 13 a
// seat, and held against the deal expected for its board; each contract parsed; every "#" event
// resolved to the first game's.
ParsedGames outsideParserReads(const QString& path, const QMap<int, QStringList>& expected) {
    QString error;
    const auto tags = ParsePbnTags(path, &error);
    EXPECT_TRUE(tags) << path.toStdString() << ": " << error.toStdString();
    ParsedGames games;
    int board = 0;
    for (const QJsonObject& tag : tags.value_or(std::vector<QJsonObject>())) {
        const QString name = tag.value("name").toString();
        const QString value = tag.value("value").toString();
        if (name == "Board") {
            // A Deal tag carries no board number of its own, so the last Board tag read before it
            // decides which expected deal it is held against.
            board = value.toInt();
        } else if (name == "Deal") {
            games.deals << value;
            QSet<QString> cards;
            QMap<QString, int> perSeat;
            for (const QJsonValue card : tag.value("cards").toArray()) {
                const QJsonObject c = card.toObject();
                cards.insert(c.value("suit").toString() + c.value("rank").toString());
                ++perSeat[c.value("seat").toString()];
            }
            EXPECT_EQ(cards.size(), 52) << value.toStdString();
            // A QMap lists its values in key order, but as all four must be 13 the seat names
            // don't matter; a seat without cards would shorten the list.
            EXPECT_EQ(perSeat.values(), (QList<int>{13, 13, 13, 13})) << value.toStdString();
            // For a board that was not imported, value() gives an empty list, so an extra game in
            // the file shows up as a mismatch.
            EXPECT_EQ(HoldingsOfDeal(value), expected.value(board))
                << path.toStdString() << " board " << board;
        } else if (name == "Contract") {
            games.contracts << value;
            // An empty contract or "?" has no level to look for.
            if (!value.isEmpty() && value != "?") {
                EXPECT_TRUE(tag.contains("level")) << value.toStdString();
            }
        } else if (name == "Event") {
            games.events << value;
        }
    }
    if (!games.events.isEmpty()) {
        EXPECT_EQ(games.events, QStringList(games.events.size(), games.events.first()))
            << path.toStdString();
    }
    return games;
}

} // namespace

// Imports the file as its suffix says, ".pbn" or otherwise DUP, and expects exactly `boards`
// boards in the section. The open session is left on the new database. Without the outside parser
// the result is an empty ParsedGames, so a caller that checks its lists has to skip first.
ParsedGames DealExportTest::expectReadsBack(const QString& path, int section, int boards) {
    const QMap<int, QStringList> exported = holdings(m_db, section);
    const QMap<int, QStringList> exportedTricks = tricks(m_db, section);
    // Counted before the import, because messages from the export may already be there; the import
    // must add none.
    const qsizetype messages = prompts().messages().size();

    Letters letters;
    // Declared after `letters`, so it is destroyed first and the installed object is still alive
    // until then.
    const SessionSections::ScopedInstall installed(letters);
    OpenSession.SessionDatabase = db::Database::create(path + ".tsd");
    CreateDealTables(OpenSession.SessionDatabase);
    const bool pbn = QFileInfo(path).suffix() == "pbn";
    EXPECT_TRUE(pbn ? ImportPBNFile(section, path) : ImportDUPFile(section, path))
        << path.toStdString();
    EXPECT_EQ(prompts().messages().size(), messages) << path.toStdString();

    const QMap<int, QStringList> imported = holdings(OpenSession.SessionDatabase, section);
    EXPECT_EQ(imported.size(), boards) << path.toStdString();
    QMap<int, QStringList> expected;
    for (auto it = imported.begin(); it != imported.end(); ++it) {
        const QStringList source = exported.value(it.key());
        // A board with no record in the exporting database gives an empty list here, which is not
        // a whole deal either, so it too is expected as the placeholder.
        expected.insert(it.key(), isWholeDeal(source) ? source : placeholderHoldings());
    }
    EXPECT_EQ(imported, expected) << path.toStdString();
    if (pbn) {
        QMap<int, QStringList> expectedTricks;
        // The exporting database can hold evaluations for boards that were not written to the
        // file; only those of imported boards are expected back.
        for (auto it = exportedTricks.begin(); it != exportedTricks.end(); ++it)
            if (imported.contains(it.key()))
                expectedTricks.insert(it.key(), it.value());
        EXPECT_EQ(tricks(OpenSession.SessionDatabase, section), expectedTricks) << path.toStdString();
    }

    return PbnParserInstalled() ? outsideParserReads(path, expected) : ParsedGames();
}

} // namespace tmtest
