#include "scoring/Publish.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "database/MovementCorrections.h"
#include "platform/VbHelpers.h"
#include "scoring/ScoringMath.h"
#include "session/DuplicateScore.h"

#include <cmath>
#include <optional>

namespace tally {

namespace {

constexpr int16_t MatchPoints = 1;
constexpr int16_t ImpsAgainstDatum = 2;

bool isCrossImps(int16_t method) {
    return method == 3 || method == 4;
}

// The per cent of an adjusted score for North-South ("60%-40%" gives 60) or East-West (40).
int16_t adjustedShare(const QString& remarks, bool eastWest) {
    return int16_t(remarks.mid(eastWest ? 4 : 0, 2).toShort());
}

// The IMPs of an adjusted score in a datum group: average plus and minus, average 0.
double averagePlusImps(int16_t share) {
    const int16_t setting = GetIMPAveragePlus();
    const int imps = setting == 3 ? 3 : 2;
    return share == 40 ? -imps : share == 60 ? imps : 0;
}

// One board of a group: its rows and what is worked out once for all of them.
struct Board {
    int16_t number = 0;
    std::vector<ScoreRow> rows;                 // every row, in the order of the group's rows
    std::vector<std::optional<int16_t>> scores; // North-South scores of the played rows
    std::optional<int16_t> datum;
    int played = 0;

    Board(int16_t board, std::vector<ScoreRow> boardRows)
        : number(board), rows(std::move(boardRows)) {
        for (const ScoreRow& row : rows) {
            if (IsValidContractLevel(row.Contract)) {
                scores.emplace_back(
                    NorthSouthScore(row.Contract, row.Board, row.Direction, row.Result));
                ++played;
            } else {
                scores.emplace_back();
            }
        }
    }

    // The datum from the rows with a level above 0 or "PASS".
    int16_t datumScore() {
        if (!datum) {
            std::vector<double> list;
            for (const ScoreRow& row : FilterField(rows, number, true, false))
                list.push_back(NorthSouthScore(row.Contract, row.Board, row.Direction, row.Result));
            datum = ToInt16(CalculateDatum(std::move(list), GetIMPExtremeScores()).value);
        }
        return *datum;
    }
};

} // namespace

void cPublish::ProcessAllScores(int16_t groupId) {
    const Group& loaded = group(groupId);
    const int16_t method = GetScoreMethodForGroup(groupId);
    m_scoreMethod = method;
    const int16_t crossImpMethod = GetCrossIMPMethod();
    const double groupTop = loaded.top;

    const std::vector<ScoreRow>& rows = loaded.rows;
    for (auto first = rows.begin(); first != rows.end();) {
        auto next = first;
        while (next != rows.end() && next->Board == first->Board)
            ++next;
        const int16_t boardNumber = first->Board;
        std::vector<ScoreRow> boardRows(first, next);
        first = next;
        if (boardNumber == 0)
            continue;
        Board board(boardNumber, std::move(boardRows));

        std::optional<double> boardTop;
        const auto topOfBoard = [&]() {
            if (boardTop)
                return *boardTop;
            for (const BoardTop& top : loaded.tops)
                if (top.Board == boardNumber)
                    boardTop = top.Aantal;
            if (!boardTop) {
                // Only rows without a counted result can get here; the board is topped by its
                // played results.
                boardTop = 2.0 * (board.played - 1);
                WriteErrorLog(QStringLiteral("module=ProcessAllScores; group %1 board %2 has no "
                                             "board top; top %3 used")
                                  .arg(groupId)
                                  .arg(boardNumber)
                                  .arg(*boardTop));
            }
            return *boardTop;
        };

        for (size_t i = 0; i < board.rows.size(); ++i) {
            const ScoreRow& row = board.rows[i];
            RowValues values;
            if (const std::optional<int16_t> score = board.scores[i]) {
                const int16_t s = *score;
                int c = 0;
                if (method == ImpsAgainstDatum) {
                    c = GetIMPs(s, board.datumScore());
                    values.comparisons = board.played;
                }
                for (const std::optional<int16_t>& other : board.scores) {
                    if (!other)
                        continue;
                    if (method == MatchPoints) {
                        c += s > *other ? 2 : s == *other ? 1 : 0;
                    } else if (isCrossImps(method)) {
                        c += GetIMPs(s, *other);
                        ++values.comparisons;
                    }
                }
                if (method == MatchPoints) {
                    const double t = topOfBoard();
                    const double m = c - 1;
                    values.ns = AdjustMatchpointsNeuberg(groupTop, t, m);
                    values.ew = AdjustMatchpointsNeuberg(groupTop, t, t - m);
                } else {
                    values.ns = c;
                    values.ew = -c;
                }
            } else if (IsAdjustedScoreResult(row.Contract, row.Remarks)) {
                const int16_t p = adjustedShare(row.Remarks, false);
                const int16_t q = adjustedShare(row.Remarks, true);
                if (method == MatchPoints) {
                    values.ns = p * groupTop / 100;
                    values.ew = q * groupTop / 100;
                } else if (method == ImpsAgainstDatum) {
                    values.ns = averagePlusImps(p);
                    values.ew = averagePlusImps(q);
                }
            } else {
                continue; // not played, or no result to score
            }
            recordRow(groupId, method, crossImpMethod, row, values);
        }
    }
}

void cPublish::recordRow(int16_t group, int16_t method, int16_t crossImpMethod, const ScoreRow& row,
                         RowValues values) {
    const bool oneWinner = sectionFacts(row.Section).oneWinner;
    const QString nsKey = pairKey(row.Section, row.PairNS, QStringLiteral("NS"));
    const QString ewKey = pairKey(row.Section, row.PairEW, QStringLiteral("EW"));
    const QString unknown = QStringLiteral("UnKnown");
    if (!m_pairs.find(row.Section, nsKey))
        AddPairInfo(group, row.Section, row.PairNS, unknown, unknown, QStringLiteral("NS"));
    if (!m_pairs.find(row.Section, ewKey))
        AddPairInfo(group, row.Section, row.PairEW, unknown, unknown, QStringLiteral("EW"));
    if (row.Remarks == QLatin1String("Wrong direction"))
        std::swap(values.ns, values.ew);

    // The value that reaches the totals and the board results, as the exact fraction it is:
    // match points in whole tenths (hundredths for the shares of an adjusted score), IMPs
    // whole, cross-IMPs whole or averaged over the board's comparisons.
    const double groupTop = this->group(group).top;
    const auto counted = [&](double value) -> ExactScore {
        if (method == MatchPoints)
            return ExactScore::hundredths(value);
        if (method == ImpsAgainstDatum)
            return ExactScore(std::llround(value));
        // A result alone on its board is compared with nothing: it counts nothing and has no
        // comparisons to be averaged over.
        if (!isCrossImps(method) || values.comparisons <= 1)
            return {};
        const ExactScore imps(std::llround(value));
        return crossImpMethod == 1 ? imps / ExactScore(values.comparisons - 1) : imps;
    };
    const auto boardValue = [&](double value) -> double {
        if (method == MatchPoints)
            return groupTop > 0 ? value / groupTop : 0;
        return counted(value).toDouble();
    };

    cPairInfo& ns = m_pairs.at(row.Section, nsKey);
    AddToPairTotal(ns, counted(values.ns));
    ns.PairMaxImps += method == MatchPoints ? groupTop : 0;
    ++ns.NbrOfBoards;
    cPairInfo& ew = m_pairs.at(row.Section, ewKey);
    AddToPairTotal(ew, counted(values.ew));
    ew.PairMaxImps += method == MatchPoints ? groupTop : 0;
    ++ew.NbrOfBoards;

    const QString nsDirection = oneWinner ? QString() : QStringLiteral("NS");
    const QString ewDirection = oneWinner ? QString() : QStringLiteral("EW");
    m_boardResults.push_back({row.Section, row.PairNS, nsDirection, row.Board,
                              boardValue(values.ns), row.SuspiciousContract});
    m_boardResults.push_back({row.Section, row.PairEW, ewDirection, row.Board,
                              boardValue(values.ew), row.SuspiciousContract});
}

} // namespace tally
