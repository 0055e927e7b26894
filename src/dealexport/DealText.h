#pragma once

// The deal of a board as the exports read it: holdings, dealer, vulnerability and the
// double-dummy tricks.

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace tally {

inline const QString kCardRanks = QStringLiteral("AKQJT98765432");

// The sixteen holdings of HandRecord's row for the board, seat by seat N E S W and within a seat
// S H D C, a null holding read as empty; nullopt when there is no row.
std::optional<QStringList> HandRecordHoldings(db::Database& database, int16_t section,
                                              int16_t board);

// "N:" and the four hands N E S W, each its suits S H D C joined by ".", as stored.
QString PbnDealText(const QStringList& holdings);
// The deal that keeps a board's place when it has none: North all spades, East all hearts,
// South all diamonds, West all clubs.
QString PlaceholderPbnDeal();

// 13 cards a hand, each one of the thirteen rank letters, 52 distinct cards.
bool IsCompleteDeal(const QStringList& holdings);

QString BoardDealer(int board);        // "N", "E", "S", "W"
QString BoardVulnerability(int board); // "None", "NS", "EW", "All"

// HandEvaluation's row of the board: `tricks` the twenty counts as lower-case hexadecimal
// digits (declarers N S E W, each NT S H D C), `table` [N E S W][S H D C NT] as decimal text.
struct DoubleDummyTable {
    QString tricks;
    std::array<std::array<QString, 5>, 4> table;
};
// nullopt when the board has no evaluation row, or one with a count missing or outside 0 to 13.
std::optional<DoubleDummyTable> HandEvaluationOf(db::Database& database, int16_t section,
                                                 int16_t board);

} // namespace tally
