/*
 * Gives the tables a usable Group value through two updates run in a fixed order, and builds the
 * packet-protocol preparation on top of that.
 */
#include "session/provisioning/TableGroups.h"

#include "common/Settings.h"
#include "database/MovementCorrections.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"

namespace tally {

namespace {

constexpr int16_t kScoringProgramAcblScore = 1;

} // namespace

void NormaliseTableGroups() {
    db::Database& database = OpenSession.SessionDatabase;
    // Must run before the update below, which fills only zeros: a group of 200 in section 3
    // becomes 0 here, then 1 or 3.
    database.execute(QStringLiteral(R"(UPDATE "Tables" SET "Group"=0 WHERE "Group">127)"));
    bool groupSections = true;
    int16_t maxResults = 0;
    GetResultsDisplaySettings(groupSections, maxResults);
    // Inserted as SQL text, since a bound parameter could not name the Section column.
    const QString group = groupSections ? QStringLiteral("1") : QStringLiteral(R"("Section")");
    db::Params params;
    database.execute(
        QStringLiteral(R"(UPDATE "Tables" SET "Group"=%1 WHERE "Group"=0)").arg(group) +
            ConditionClause(QStringLiteral("AND"),
                            OwnTablesCondition(QStringLiteral(R"("ComputerID")")), params),
        params);
}

void PrepareTableGroupsForPacketProtocol() {
    NormaliseTableGroups();
    if (GetScoringProgram() == kScoringProgramAcblScore && GetCorrectEWMovement())
        CalculateEWMoveBeforePlay();
}

} // namespace tally
