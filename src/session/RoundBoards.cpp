/*
 * Works out how many boards are played at each section, table and round, and keeps the counts in
 * one flat array. Loading first sizes the array from the highest numbers in RoundData, then fills
 * one cell for each row, taking a cleaned board list in preference to the low-high range. The
 * sizing must come first, since a cell outside the bounds throws.
 */
#include "session/RoundBoards.h"

#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"
#include "session/LiveSessionState.h"
#include "session/RequiredValue.h"

#include <bitset>

namespace tally {

namespace {

constexpr int HighestBoard = 127;

} // namespace

void RoundBoardCounts::resize(int sections, int tables, int rounds) {
    // Negative sizes become 0, which leaves no cells; every later access then raises the subscript
    // error rather than reaching outside the array.
    m_sections = std::max(sections, 0);
    m_tables = std::max(tables, 0);
    m_rounds = std::max(rounds, 0);
    m_cells.assign(size_t(m_sections) * size_t(m_tables) * size_t(m_rounds), 0);
}

void RoundBoardCounts::clear() {
    resize(0, 0, 0);
}

size_t RoundBoardCounts::cell(int section, int table, int round) const {
    if (section < 1 || section > m_sections || table < 1 || table > m_tables || round < 1 ||
        round > m_rounds)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range: section %1, table %2, round %3")
                          .arg(section)
                          .arg(table)
                          .arg(round));
    // Rounds vary fastest, then tables, then sections. With 4 tables and 10 rounds, section 2,
    // table 3, round 5 is (1 * 4 + 2) * 10 + 4 = 64.
    return (size_t(section - 1) * size_t(m_tables) + size_t(table - 1)) * size_t(m_rounds) +
           size_t(round - 1);
}

int16_t& RoundBoardCounts::operator()(int section, int table, int round) {
    return m_cells[cell(section, table, round)];
}

int16_t RoundBoardCounts::operator()(int section, int table, int round) const {
    return m_cells[cell(section, table, round)];
}

QString RoundDataPlace(int section, int table, int round) {
    return QStringLiteral("RoundData, section %1, table %2, round %3, field CustomBoards")
        .arg(section)
        .arg(table)
        .arg(round);
}

QString NormaliseBoardList(const QString& boardList, const QString& where) {
    if (boardList.isEmpty())
        return {};
    // One bit for each board number drops duplicates, and reading the bits upwards sorts the list.
    // Bit 0 stays unused.
    std::bitset<HighestBoard + 1> boards;
    for (const QString& piece : boardList.split(u',')) {
        // Halves round to the even number, so "2.5" counts as board 2 and "3.5" as board 4.
        const double value = RoundHalfEven(Val(piece));
        // The range is tested before the cast, as converting a double that does not fit is
        // undefined. Written as a negation, the test also rejects a value that is not a number.
        if (!(value >= -32768.0 && value <= 32767.0))
            throw TmError(ErrorNumber::Overflow,
                          QStringLiteral("Overflow: %1 holds \"%2\", whose \"%3\" is beyond the "
                                         "board numbers.")
                              .arg(where.isEmpty() ? QStringLiteral("the board list") : where,
                                   boardList, piece.trimmed()));
        const int16_t board = int16_t(value);
        if (board >= 1 && board <= HighestBoard)
            boards.set(size_t(board));
    }
    QStringList numbers;
    for (int board = 1; board <= HighestBoard; ++board)
        if (boards.test(size_t(board)))
            numbers.append(QString::number(board));
    return numbers.join(u',');
}

void LoadRoundBoards() {
    db::Database& database = OpenSession.SessionDatabase;
    {
        // Max over an empty table still yields one row, with null fields, so it is Required that
        // reports an empty RoundData. The braces end this recordset before the next query opens.
        db::Recordset highest = database.openForwardOnly(QStringLiteral(
            R"(SELECT Max("Section"), Max("Table"), Max("Round") FROM "RoundData")"));
        RunningSession.RoundBoardCount.resize(
            Required(highest[0], QStringLiteral("MaxSection")).toInt16(),
            Required(highest[1], QStringLiteral("MaxTable")).toInt16(),
            Required(highest[2], QStringLiteral("MaxRound")).toInt16());
    }
    db::Recordset rows = database.openForwardOnly(QStringLiteral(
        R"(SELECT "Section", "Table", "Round", "LowBoard", "HighBoard", "CustomBoards"
           FROM "RoundData")"));
    for (; !rows.eof(); rows.moveNext()) {
        const QString custom = NormaliseBoardList(
            rows[5].toText(),
            RoundDataPlace(rows[0].toInt16(), rows[1].toInt16(), rows[2].toInt16()));
        // The normalised list has no empty pieces, so commas plus one is the count: "3,5,7" gives
        // 3. A list whose pieces were all left out is empty too and falls back to the range, where
        // 5 to 8 gives 4.
        const int16_t count =
            !custom.isEmpty()
                ? int16_t(custom.count(u',') + 1)
                : int16_t(Required(rows[4], QStringLiteral("HighBoard")).toInt16() -
                          Required(rows[3], QStringLiteral("LowBoard")).toInt16() + 1);
        // Should two rows share section, table and round, the one read last sets the count.
        RunningSession.RoundBoardCount(rows[0].toInt16(), rows[1].toInt16(), rows[2].toInt16()) =
            count;
    }
}

} // namespace tally
