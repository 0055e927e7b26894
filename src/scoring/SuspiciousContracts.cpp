/*
 * Turns the score rows of one board into boardresult values and picks out those whose tricks do
 * not fit. IsSuspiciousContract keeps a copy of the rows, builds the results and takes one of two
 * paths: without an evaluation, results of opposite sides are compared with each other; with one,
 * each result is compared with the evaluation's tricks. Both paths mark results through Flagging,
 * which refers to the board built for that call, and return copies of the marked entries. The
 * thresholds matter only on the first path and start at 0, so they must be set before it is used.
 */
#include "scoring/SuspiciousContracts.h"

#include "database/MovementCorrections.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"

#include <QStringList>
#include <algorithm>

namespace tally {

namespace {

constexpr int16_t kNorthSouth = 1;
constexpr int16_t kEastWest = 2;
constexpr int16_t kNotrump = 5;
constexpr int16_t kPassedOut = 6;
constexpr int16_t kOtherStrain = 99;

// The code is the place in the list plus one, so the order must match the strain columns of
// DoubleDummyTricks: "H" at index 1 gives 2. The match is exact, and anything else gets 99, which
// both rules skip.
int16_t strainOf(const QString& word) {
    static const QStringList strains = {QStringLiteral("S"), QStringLiteral("H"),
                                        QStringLiteral("D"), QStringLiteral("C"),
                                        QStringLiteral("NT")};
    const qsizetype found = strains.indexOf(word);
    return found < 0 ? kOtherStrain : int16_t(found + 1);
}

// Any text other than "N", "S" or "NS" counts as east-west, an empty one included.
int16_t sideOf(const QString& direction) {
    return direction == QLatin1String("N") || direction == QLatin1String("S") ||
                   direction == QLatin1String("NS")
               ? kNorthSouth
               : kEastWest;
}

boardresult readResult(const ScoreRow& row) {
    boardresult result;
    result.Section = row.Section;
    result.board = row.Board;
    result.DeclaringSide = sideOf(row.Direction);
    result.DbId = row.ID;
    const QStringList words = row.Contract.split(u' ');
    // A passed-out board returns before any tricks are read. Its code 6 lies outside 1 to 5, so
    // neither rule looks at it.
    if (words[0] == QLatin1String("PASS")) {
        result.ContractSuit = kPassedOut;
        return result;
    }
    result.ContractLevel = ToInt16(NumberFromText(words[0]));
    // Must come before words[1] is read, because a contract such as "4" splits into a single word.
    if (words.size() < 2)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range: the contract has no strain"));
    result.ContractSuit = strainOf(words[1]);
    // "=" is no number and has to be caught before the conversion. "4 S" with "+1" gives 4 + 6 + 1
    // = 11 tricks, with "-2" it gives 8.
    const int16_t overtricks =
        row.Result == QLatin1String("=") ? 0 : ToInt16(NumberFromText(row.Result));
    result.ContractResult = int16_t(result.ContractLevel + 6 + overtricks);
    return result;
}

// Flags a result with `value`, keeping the order of first flagging.
class Flagging {
public:
    explicit Flagging(std::vector<boardresult>& results) : m_results(results) {}

    // One result can clash with several others; it enters the order only the first time, so it is
    // returned once.
    void flag(size_t position, int16_t value) {
        m_results[position].SuspiciousContract = value;
        if (std::find(m_order.begin(), m_order.end(), position) == m_order.end())
            m_order.push_back(position);
    }

    FlaggedResults flagged() const {
        FlaggedResults out;
        for (const size_t position : m_order)
            out.push_back(m_results[position]);
        return out;
    }

private:
    std::vector<boardresult>& m_results;
    std::vector<size_t> m_order;
};

} // namespace

bool SuspiciousContracts::IsValidContractText(const QString& contract) {
    return IsValidContractLevel(contract);
}

std::optional<FlaggedResults>
SuspiciousContracts::IsSuspiciousContract(const std::vector<ScoreRow>& rows,
                                          const DoubleDummyTricks* evaluation, int16_t lessTricks,
                                          int16_t moreTricks) {
    m_recordsetIn = rows;
    BoardResults board = BuildBoardResults(m_recordsetIn);
    if (evaluation == nullptr)
        return CheckOppositeTricks(board);
    // Both margins must be positive. Otherwise the caller gets no set at all, which differs from
    // an empty set, where the test ran and found nothing.
    if (lessTricks > 0 && moreTricks > 0)
        return CheckAgainstDoubleDummy(board, *evaluation, lessTricks, moreTricks);
    return std::nullopt;
}

SuspiciousContracts::BoardResults
SuspiciousContracts::BuildBoardResults(const std::vector<ScoreRow>& rows) {
    BoardResults board;
    for (const ScoreRow& row : rows) {
        // Rows whose contract text is not valid are left out silently; only rows that pass this
        // test can raise a reading error.
        if (!IsValidContractText(row.Contract))
            continue;
        try {
            board.push_back(readResult(row));
        } catch (const TmError& error) {
            // Raises the error again under the same number, with the result's ID and texts added
            // so that the row can be found.
            throw TmError(error.number(),
                          QStringLiteral("%1 (result %2: contract \"%3\", result \"%4\")")
                              .arg(error.description())
                              .arg(row.ID)
                              .arg(row.Contract, row.Result),
                          QStringLiteral("BuildBoardResults"));
        }
    }
    return board;
}

// Compares each north-south result with each east-west result in the same strain. With a limit of
// 14, 10 tricks against 4 pass, while 10 against 5 make 15 and are flagged.
FlaggedResults SuspiciousContracts::CheckOppositeTricks(BoardResults& board) const {
    // Positions of the results by side and strain, in board order.
    std::array<std::array<std::vector<size_t>, 5>, 2> lists;
    for (size_t i = 0; i < board.size(); ++i) {
        const boardresult& result = board[i];
        if (result.ContractSuit >= 1 && result.ContractSuit <= kNotrump)
            lists[size_t(result.DeclaringSide - 1)][size_t(result.ContractSuit - 1)].push_back(i);
    }

    Flagging flagging(board);
    for (size_t strain = 0; strain < 5; ++strain) {
        // The loop index is zero-based and the strain codes start at 1, hence the + 1: index 4 is
        // notrump.
        const int limit = strain + 1 == kNotrump ? m_noTrumpThreshold : m_suitThreshold;
        const std::vector<size_t>& ns = lists[0][strain];
        const std::vector<size_t>& ew = lists[1][strain];
        // A lone result against several of the other side: only the lone result is in
        // question, the others agree among themselves.
        const bool flagNorthSouth = !(ns.size() >= 2 && ew.size() == 1);
        // The two exceptions exclude each other, so a clash flags at least one side. Two
        // north-south results against one east-west result flag only the latter; one against one
        // or two against two can flag both.
        const bool flagEastWest = !(ew.size() >= 2 && ns.size() == 1);
        for (const size_t northSouth : ns)
            for (const size_t eastWest : ew) {
                if (board[northSouth].ContractResult + board[eastWest].ContractResult <= limit)
                    continue;
                if (flagNorthSouth)
                    flagging.flag(northSouth, 1);
                if (flagEastWest)
                    flagging.flag(eastWest, 1);
            }
    }
    return flagging.flagged();
}

FlaggedResults SuspiciousContracts::CheckAgainstDoubleDummy(BoardResults& board,
                                                            const DoubleDummyTricks& evaluation,
                                                            int16_t lessTricks,
                                                            int16_t moreTricks) {
    Flagging flagging(board);
    for (size_t i = 0; i < board.size(); ++i) {
        const boardresult& result = board[i];
        if (result.ContractSuit < 1 || result.ContractSuit > kNotrump)
            continue;
        const size_t strain = size_t(result.ContractSuit - 1);
        const auto tricksOf = [&](DoubleDummyTricks::Seat seat) {
            return int(evaluation.tricks[seat][strain]);
        };
        // The result keeps only the side, not the seat that declared, so the better of the
        // partners' two figures is the measure.
        const int makeable =
            result.DeclaringSide == kNorthSouth
                ? std::max(tricksOf(DoubleDummyTricks::North), tricksOf(DoubleDummyTricks::South))
                : std::max(tricksOf(DoubleDummyTricks::East), tricksOf(DoubleDummyTricks::West));
        // The margins themselves already flag. With 9 makeable, lessTricks 3 and moreTricks 2,
        // results of 6 or fewer and 11 or more are flagged, and 7 to 10 pass.
        if (result.ContractResult <= makeable - lessTricks ||
            result.ContractResult >= makeable + moreTricks)
            flagging.flag(i, 2);
    }
    return flagging.flagged();
}

} // namespace tally
