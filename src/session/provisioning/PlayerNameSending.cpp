#include "session/provisioning/PlayerNameSending.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "common/ValueCrypto.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "session/EffectiveSettings.h"
#include "session/LiveSessionState.h"
#include "session/movement/MovementQueries.h"
#include "session/provisioning/ProvisioningWindows.h"

#include <algorithm>
#include <memory>

namespace tally {

namespace {

const QString kNameLog = QStringLiteral("\\NameLog.log");
// The first seating's section stands between the round and the table where the pair started.
const QString kNameLogHeader =
    QStringLiteral("Section;Table;Direction;Round;OrgSection;OrgTable;OrgDirection;Number;Name");
constexpr int16_t kTeamsScoring = 4;

db::Recordset openUpdatedRows() {
    QString sql = QStringLiteral(
        R"(SELECT p."Section", p."Table", p."Direction", p."Round", p."Number", p."Name"
           FROM "PlayerNumbers" p JOIN "Tables" t
             ON t."Section" = p."Section" AND t."Table" = p."Table"
           WHERE p."Updated" <> 0 AND t."Status" = 1)");
    db::Params params;
    sql += ConditionClause(QStringLiteral("AND"),
                           ServedTablesCondition(QStringLiteral(R"(t."ComputerID")")), params);
    sql += QStringLiteral(R"( ORDER BY p."Section", p."Table", p."Direction", p."Round")");
    return OpenSession.SessionDatabase.openForwardOnly(sql, params);
}

PairSeating firstSeating(SectionId section, int16_t table, int16_t round, const QString& seat) {
    if (round == 0)
        return {section, table, QString(), seat};
    // FirstSeatingOfPair writes its own error-log line when it finds nothing.
    if (!GetEWReturnHome() || RunningSession.SectionTable[section].ScoringType != kTeamsScoring)
        return FirstSeatingOfPair(section, table, round, seat);
    const PairSeating start = GetStartSeatingOfTeamPair(section, table, round, seat);
    if (start.Section == SectionId())
        WriteErrorLog(QStringLiteral("module=SendUpdatedPlayerNames; no start table of the team "
                                     "of section %1, table %2, seat %3, round %4; name not sent")
                          .arg(section.value)
                          .arg(table)
                          .arg(seat)
                          .arg(round));
    return start;
}

int seatNumber(const QString& seat) {
    static const QString seats = QStringLiteral("NESW");
    return seat.size() == 1 ? std::max<int>(0, int(seats.indexOf(seat))) : 0;
}

void clearMark(SectionId section, int16_t table, const QString& seat, int16_t round) {
    OpenSession.SessionDatabase.execute(
        QStringLiteral(R"(UPDATE "PlayerNumbers" SET "Updated" = 0 WHERE "Section" = ? AND
                          "Table" = ? AND "Direction" = ? AND "Round" = ?)"),
        {section.value, table, seat, round});
}

} // namespace

UpdatedNameSections SendUpdatedPlayerNames(bool quiet) {
    UpdatedNameSections result;
    db::Recordset rows = openUpdatedRows();
    if (rows.eof())
        return result;

    std::unique_ptr<WaitWindowShown> wait;
    if (!quiet)
        wait = std::make_unique<WaitWindowShown>(GetText(1572));
    WriteLogLine(kNameLog, kNameLogHeader);
    for (; !rows.eof(); rows.moveNext()) {
        const SectionId section(rows[0].toInt16());
        const int16_t table = rows[1].toInt16();
        const QString seat = rows[2].toText();
        const int16_t round = rows[3].toInt16();
        const QString number = rows[4].toText();
        const QString name = rows[5].toText();
        const PairSeating start = firstSeating(section, table, round, seat);
        WriteLogLine(kNameLog,
                     QStringList{QString::number(section.value), QString::number(table), seat,
                                 QString::number(round), QString::number(start.Section.value),
                                 QString::number(start.Table), start.Seat, number, name}
                         .join(QLatin1Char(';')));
        if (start.Section != SectionId() && StationLink.PacketMode == 1) {
            const CommandReply sent =
                SendPlayerCommand(RunningSession.SectionTable[start.Section].SectionCode,
                                  start.Table, seatNumber(start.Seat), number, DecryptText(name));
            if (sent.failed() || sent.portDead) {
                result.reply() = sent;
                break;
            }
        }
        clearMark(section, table, seat, round);
        if (std::find(result.sections.begin(), result.sections.end(), section) ==
            result.sections.end())
            result.sections.push_back(section);
    }
    wait.reset();
    if (!quiet)
        ProvisioningWindows::current().refreshSessionViews();
    return result;
}

} // namespace tally
