/*
 * Builds the column names of the deal and analysis tables from seat and strain numbers, and opens
 * a board's row in either table. The name lists follow the same numbering, so a column's position
 * can be worked out from its seat and strain.
 */
#include "database/DealRows.h"

#include <array>

namespace tally {

namespace {

constexpr std::array<const char*, 4> kSeats = {"North", "East", "South", "West"};
constexpr std::array<const char*, 5> kStrains = {"Spades", "Hearts", "Diamonds", "Clubs",
                                                 "Notrump"};

// The table name goes into the SQL text because a parameter can stand only for a value; section
// and board are bound.
db::Recordset openBoardRow(db::Database& session, const QString& table, int section, int board) {
    return session.openForwardOnly(
        QStringLiteral(R"(SELECT * FROM "%1" WHERE "Section"=? AND "Board"=?)").arg(table),
        {section, board});
}

} // namespace

QString HoldingField(int seat, int suit) {
    Q_ASSERT(suit >= 0 && suit < 4); // a strain past the suits has no holding
    return TrickField(seat, suit);
}

QString TrickField(int seat, int strain) {
    // Seat 2 and strain 4 give "SouthNotrump"; at() throws for a number outside the arrays.
    return QLatin1String(kSeats.at(size_t(seat))) + QLatin1String(kStrains.at(size_t(strain)));
}

QString PointsField(int seat) {
    return QLatin1String(kSeats.at(size_t(seat))) + QStringLiteral("Hcp");
}

// Built once, on the first call. A holding stands at seat * 4 + suit: East's diamonds at 6.
const QStringList& HoldingFields() {
    static const QStringList fields = [] {
        QStringList names;
        for (int seat = 0; seat < 4; ++seat)
            for (int suit = 0; suit < 4; ++suit)
                names << HoldingField(seat, suit);
        return names;
    }();
    return fields;
}

// Tricks stand at seat * 5 + strain, points at 20 + seat: West's notrump at 19, its points at 23.
const QStringList& AnalysisFields() {
    static const QStringList fields = [] {
        QStringList names;
        for (int seat = 0; seat < 4; ++seat)
            for (int strain = 0; strain < 5; ++strain)
                names << TrickField(seat, strain);
        for (int seat = 0; seat < 4; ++seat)
            names << PointsField(seat);
        return names;
    }();
    return fields;
}

db::Recordset OpenDealRow(db::Database& session, int section, int board) {
    return openBoardRow(session, QStringLiteral("HandRecord"), section, board);
}

db::Recordset OpenAnalysisRow(db::Database& session, int section, int board) {
    return openBoardRow(session, QStringLiteral("HandEvaluation"), section, board);
}

} // namespace tally
