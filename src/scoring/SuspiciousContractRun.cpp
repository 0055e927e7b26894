/*
 * Recomputes which results carry the suspicious mark in ReceivedData. A run loads the groups
 * through the scoring engine, clears the earlier marks, then tests each board that has a top with
 * up to two rules and stores what they flag. The mark is 0 for none, 1 for suspicious and 2 for
 * validated by the director, and a run leaves the 2s as they are. The session database is the
 * global one in OpenSession.
 */
#include "scoring/SuspiciousContractRun.h"

#include "common/Settings.h"
#include "database/DealRows.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "platform/db/Database.h"
#include "scoring/Publish.h"
#include "scoring/SuspiciousContracts.h"

#include <optional>

namespace tally {

namespace {

// The board's HandEvaluation row of the section; none when the board has no row. A row without
// one of its counts raises the missing-field error.
std::optional<DoubleDummyTricks> handEvaluation(int16_t section, int16_t board) {
    db::Recordset row = OpenAnalysisRow(OpenSession.SessionDatabase, section, board);
    if (row.eof())
        return std::nullopt;
    DoubleDummyTricks evaluation;
    for (int seat = 0; seat < 4; ++seat)
        for (int strain = 0; strain < 5; ++strain)
            evaluation.tricks[size_t(seat)][size_t(strain)] =
                row[TrickField(seat, strain)].toInt16();
    return evaluation;
}

// No value means that the rule flagged nothing to store. A result caught by both rules is simply
// set to 1 twice.
void store(const std::optional<FlaggedResults>& flagged) {
    if (!flagged)
        return;
    // Both rules store 1; their own values only told them apart while the set existed.
    for (const boardresult& result : *flagged)
        SetSuspiciousContractFlag(result.DbId, 1, true);
}

// The tables this computer scores, as ScoreUpload reads them: every table in program mode 0.
QString thisComputersTables(db::Params& params) {
    const QString own = ConditionClause(
        QStringLiteral("AND"), OwnTablesCondition(QStringLiteral(R"(t."ComputerID")")), params);
    if (own.isEmpty())
        return {};
    // Matches on section as well as table, because the same table number can occur in several
    // sections.
    return QStringLiteral(
               R"( AND EXISTS (SELECT 1 FROM "Tables" t WHERE t."Table"="ReceivedData"."Table"
                              AND t."Section"="ReceivedData"."Section")") +
           own + QLatin1Char(')');
}

} // namespace

// Without keepValidated the update is unconditional and also overwrites a 2.
void SetSuspiciousContractFlag(int32_t resultId, int16_t value, bool keepValidated) {
    OpenSession.SessionDatabase.execute(
        QStringLiteral(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=? WHERE "ID"=?)") +
            (keepValidated ? QStringLiteral(R"( AND "SuspiciousContract"<>2)") : QString()),
        {value, resultId});
}

// Board 0 clears every board. Only rows holding 1 are touched, so validated results stay at 2.
void ClearSuspiciousContractFlags(int16_t board) {
    QString sql = QStringLiteral(
        R"(UPDATE "ReceivedData" SET "SuspiciousContract"=0 WHERE "SuspiciousContract"=1)");
    db::Params params;
    if (board > 0) {
        sql += QStringLiteral(R"( AND "Board"=?)");
        // Pushed before thisComputersTables receives the list, because the values must follow the
        // order of the question marks in the statement.
        params.push_back(board);
    }
    sql += thisComputersTables(params);
    OpenSession.SessionDatabase.execute(sql, params);
}

void CheckSuspiciousContracts(int16_t board) {
    SuspiciousContracts test;
    test.setSuitThreshold(GetSuspiciousContractTricksSuit());
    test.setNoTrumpThreshold(GetSuspiciousContractsTricksNT());
    const int16_t ddTricks = GetSuspiciousContractsDDTricks();
    // A threshold of 0 switches this rule off even when its check is enabled.
    const bool trickSumRule = GetSuspiciousContractTricksCheck() && test.suitThreshold() > 0 &&
                              test.NoTrumpThreshold() > 0;
    const bool doubleDummyRule = GetSuspiciousContractsDDCheck();

    // Clearing and flagging share one transaction, so the cleared state is not committed without
    // the new marks.
    db::Transaction transaction(OpenSession.SessionDatabase);
    cPublish engine(OpenSession.SessionDatabase);
    engine.GetNumberOfGroups();
    ClearSuspiciousContractFlags(board);
    for (int position = 1; position <= engine.NumberOfGroups(); ++position) {
        const int16_t group = engine.GroupNumber(position);
        for (const BoardTop& top : engine.rsTops(group)) {
            if (board != 0 && top.Board != board)
                continue;
            // Validated results are left out before testing, so they are not among the rows that
            // either rule compares. A board whose results are all validated comes back empty and
            // is skipped, which also keeps rows.front() below valid.
            const std::vector<ScoreRow> rows = engine.rsFilteredBoards(group, top.Board);
            if (rows.empty())
                continue;
            // This rule gets no double-dummy tricks; the second call passes the board's evaluation
            // and uses the one configured trick margin for both of its limits.
            if (trickSumRule)
                store(test.IsSuspiciousContract(rows, nullptr, 0, 0));
            if (doubleDummyRule) {
                // The section of the first result stands for the whole group.
                if (const auto evaluation =
                        handEvaluation(rows.front().Section, rows.front().Board))
                    store(test.IsSuspiciousContract(rows, &*evaluation, ddTricks, ddTricks));
            }
        }
    }
    transaction.commit();
}

} // namespace tally
