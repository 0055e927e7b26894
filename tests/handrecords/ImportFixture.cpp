/*
 * Turns stored rows into text for comparison and builds the file contents that the import tests
 * read. Both sides use the same sixteen holdings, four suits from spades to clubs for North, East,
 * South and West in turn, so a record built from a deal can be checked against the row it
 * produced.
 */
#include "ImportFixture.h"

namespace tmtest {

using namespace tally;

// Sorted by board, so the result does not depend on the order of insertion. One row reads as "5: "
// and sixteen holdings parted by bars; a void leaves nothing between two bars.
QStringList ImportTest::stored(int section) {
    QStringList rows;
    db::Recordset deals = db().openForwardOnly(
        R"(SELECT * FROM "HandRecord" WHERE "Section" = ? ORDER BY "Board")", {section});
    for (; !deals.eof(); deals.moveNext()) {
        QStringList holdings;
        for (const char* seat : {"North", "East", "South", "West"})
            for (const char* suit : {"Spades", "Hearts", "Diamonds", "Clubs"})
                holdings.push_back(deals[QString(seat) + suit].toText());
        rows.push_back(QString::number(deals["Board"].toInt32()) + ": " + holdings.join('|'));
    }
    return rows;
}

QStringList ImportTest::allRows() {
    QStringList rows;
    // Both tables are included, so a before-and-after comparison also catches a lost or changed
    // evaluation.
    for (const char* table : {"HandRecord", "HandEvaluation"}) {
        db::Recordset all = db().openForwardOnly(
            QString(R"(SELECT * FROM "%1" ORDER BY "Section", "Board")").arg(table));
        for (; !all.eof(); all.moveNext()) {
            QStringList values{table};
            for (int field = 0; field < all.fieldCount(); ++field)
                values.push_back(all[field].toText());
            rows.push_back(values.join('|'));
        }
    }
    return rows;
}

QStringList ImportTest::rowsOf(int section) {
    QStringList rows = allRows();
    rows.removeIf([section](const QString& row) {
        // Piece 0 is the table name and piece 1 the first column, so this relies on the section
        // being the first column of both tables.
        return row.section('|', 1, 1) != QString::number(section);
    });
    return rows;
}

int ImportTest::evaluations(int section) {
    return db()
        .lookup(R"(SELECT COUNT(*) FROM "HandEvaluation" WHERE "Section" = ?)", {section})
        .toInt32();
}

QByteArray ImportTest::markedHand(const QStringList& holdings, int seat) {
    QByteArray hand;
    // Marker bytes in the order spades, hearts, diamonds, clubs. With thirteen cards a hand comes
    // to 17 bytes.
    const char markers[] = {6, 3, 4, 5};
    for (int suit = 0; suit < 4; ++suit)
        hand += markers[suit] + holdings[seat * 4 + suit].toLatin1();
    return hand;
}

QByteArray ImportTest::dupRecord(const QStringList& holdings, const QByteArray& board) {
    // 78 filler bytes, 4 × 17 for the hands, 2 more, the board number and 5 at the end make 156.
    // The number must therefore be three characters wide, padded with blanks.
    QByteArray record(78, 'x');
    for (int seat = 0; seat < 4; ++seat)
        record += markedHand(holdings, seat);
    return record + "xx" + board + "yyyyy";
}

QByteArray ImportTest::dgeRecord(const QStringList& holdings) {
    QByteArray record;
    for (int seat = 0; seat < 4; ++seat)
        record += markedHand(holdings, seat);
    // 68 bytes of hands and 60 of filler make the 128 of a record.
    return record + QByteArray(60, 'z');
}

// Expects 39 cards, thirteen each for North, East and South. Card 7 is written as "07", which
// keeps the numbers two bytes wide: 78 bytes, and 128 with the blanks.
QByteArray ImportTest::briRecord(const QList<int>& cards) {
    QByteArray record;
    for (const int card : cards)
        record += QByteArray::number(card).rightJustified(2, '0');
    return record + QByteArray(50, ' ');
}

QByteArray ImportTest::pbnGame(int board, const QString& deal) {
    // The blank line at the end closes the game, so several can be joined into one file.
    return "[Board \"" + QByteArray::number(board) + "\"]\r\n[Deal \"" + deal.toLatin1() +
           "\"]\r\n\r\n";
}

// Writes twenty lines with the same number of tricks; the caller chooses how notrump is spelled.
QByteArray ImportTest::table(int tricks, const QByteArray& notrump) {
    QByteArray lines = "[OptimumResultTable \"Declarer;Denomination\\2R;Result\\2R\"]\n";
    for (const char* seat : {"N", "S", "E", "W"})
        for (const QByteArray& strain :
             {notrump, QByteArray("S"), QByteArray("H"), QByteArray("D"), QByteArray("C")})
            lines += QByteArray(seat) + "   " + strain + " " + QByteArray::number(tricks) + "\n";
    return lines;
}

QByteArray ImportTest::csvLine(const QString& deal, int board) {
    // Sixteen holdings, the board number and one extra field to a line.
    return (HoldingsOfDeal(deal).join(',') + "," + QString::number(board) + ",x\r\n").toLatin1();
}

} // namespace tmtest
