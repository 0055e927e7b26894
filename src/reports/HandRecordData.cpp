/*
 * Reads boards from the session database and derives dealer and vulnerability from a board number.
 * Section letters and hand evaluations are first loaded into maps, so that the pass over
 * HandRecord can join them in memory instead of running a query per board.
 */
#include "reports/HandRecordData.h"

#include "database/DealRows.h"
#include "platform/db/Database.h"

#include <map>

namespace tally {

std::vector<BoardDeal> ReadBoardDeals(db::Database& database, int sectionId) {
    // The filter and its parameter go together: for section 0 both are empty, otherwise the one
    // placeholder gets the section's ID.
    const QString filter = sectionId == 0 ? QString() : QStringLiteral(R"( WHERE "Section"=?)");
    const db::Params params =
        sectionId == 0 ? db::Params{} : db::Params{QVariant::fromValue<int>(sectionId)};

    std::map<int, QString> letters;
    for (db::Recordset rows = database.openForwardOnly(
             QStringLiteral(R"(SELECT "ID", "Letter" FROM "Section" ORDER BY "ID")"));
         !rows.eof(); rows.moveNext())
        letters[rows[QStringLiteral("ID")].toInt32()] = rows[QStringLiteral("Letter")].toText();

    std::map<std::pair<int, int>, DealAnalysis> analyses;
    for (db::Recordset rows = database.openForwardOnly(
             QStringLiteral(R"(SELECT * FROM "HandEvaluation")") + filter, params);
         !rows.eof(); rows.moveNext()) {
        DealAnalysis analysis;
        for (int seat = 0; seat < kSeats; ++seat) {
            for (int strain = 0; strain < kStrains; ++strain)
                analysis.tricks[seat][strain] = rows[TrickField(seat, strain)].toInt32();
            analysis.points[seat] = rows[PointsField(seat)].toInt32();
        }
        // Keyed by section and board, since a board number can recur in another section. A second
        // row for the same pair replaces the first.
        analyses[{rows[QStringLiteral("Section")].toInt32(),
                  rows[QStringLiteral("Board")].toInt32()}] = analysis;
    }

    std::vector<BoardDeal> deals;
    for (db::Recordset rows =
             database.openForwardOnly(QStringLiteral(R"(SELECT * FROM "HandRecord")") + filter +
                                          QStringLiteral(R"( ORDER BY "Section", "Board")"),
                                      params);
         !rows.eof(); rows.moveNext()) {
        BoardDeal deal;
        deal.section = rows[QStringLiteral("Section")].toInt32();
        deal.board = rows[QStringLiteral("Board")].toInt32();
        // The count test keeps operator[] from adding an empty entry for a section that has no
        // row.
        deal.letter = letters.count(deal.section) ? letters[deal.section] : QString();
        for (int seat = 0; seat < kSeats; ++seat)
            for (int suit = 0; suit < kSuits; ++suit) {
                const db::Value holding = rows[HoldingField(seat, suit)];
                deal.holdings[seat][suit] = holding.isNull() ? QString() : holding.toText();
            }
        if (const auto found = analyses.find({deal.section, deal.board}); found != analyses.end())
            deal.analysis = found->second;
        deals.push_back(std::move(deal));
    }
    return deals;
}

int DealerOf(int board) {
    // Board 12 gives 11 % 4 = 3, West. Adding 4 before the second remainder keeps the result in 0
    // to 3 for board 0 or below, where C++ gives a negative remainder: board 0 gives -1, then 3.
    return ((board - 1) % 4 + 4) % 4;
}

int VulnerabilityOf(int board) {
    // The cycle of sixteen boards: none, NS, EW, all, rotated by one every four boards.
    static constexpr std::array<int, 16> kCycle = {0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2};
    // Board 12 takes entry 11, which is 1 (north-south); board 17 wraps to entry 0, none.
    return kCycle[((board - 1) % 16 + 16) % 16];
}

} // namespace tally
