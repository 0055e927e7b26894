/*
 * Passes marked player names on to the seats where their pairs started, one row at a time. Each
 * row read from PlayerNumbers is traced back to its first seating, written to the name log, sent
 * as a command when the link is in packet mode, and only then unmarked. The Updated mark is
 * therefore the queue: a row that leaves the loop before its mark is cleared is picked up by the
 * next call. The section table supplies the scoring type and the link code, and the result gathers
 * the sections handled together with the reply that stopped the work.
 */
#include "session/provisioning/PlayerNameSending.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "common/ValueCrypto.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "database/SessionSchema.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "session/EffectiveSettings.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"
#include "session/ProvisioningWindows.h"

#include <algorithm>
#include <memory>

namespace tally {

namespace {

const QString kNameLog = QStringLiteral("\\NameLog.log");
// The first seating's section stands between the round and the table where the pair started.
const QString kNameLogHeader =
    QStringLiteral("Section;Table;Direction;Round;OrgSection;OrgTable;OrgDirection;Number;Name");
constexpr int16_t kTeamsScoring = 4;

// The join keeps rows of tables whose Status is 1, so names of other tables stay marked. The sort
// by section first is what puts the caller's section list in ascending order.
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

// Round 0 is the start itself, so the row's own place comes back: section 2, table 5, seat E stays
// as it is. Later rounds are traced back through the movement, by the team lookup only when
// East-West returns home and the section scores as teams. A default SectionId in the result means
// that no start was found.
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

// N, E, S and W give 0 to 3. An unknown letter makes indexOf return -1, which max raises to 0, and
// text that is not exactly one character gives 0 too.
int seatNumber(const QString& seat) {
    static const QString seats = QStringLiteral("NESW");
    return seat.size() == 1 ? std::max<int>(0, int(seats.indexOf(seat))) : 0;
}

// The size of PlayerNumbers.Name: the schema upgrade makes it at least wide enough for an
// enciphered name, and another program may still have made it wider.
int nameFieldSize() {
    const db::TableDef players =
        OpenSession.SessionDatabase.tableDef(QStringLiteral("PlayerNumbers"));
    // Without a definition of the field, the constant size is the limit.
    const db::FieldDef* field = players.field(QStringLiteral("Name"));
    return field ? field->textSize() : PlayerNameFieldSize;
}

// Section, table, direction and round together pick the row; the same seat in another round keeps
// its mark.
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
    // Leaving here means that a call with nothing to send shows no wait window, adds no header to
    // the log and refreshes no grid.
    if (rows.eof())
        return result;

    // Held by pointer so that a quiet call creates no window and the other can close it before the
    // function ends.
    std::unique_ptr<WaitWindowShown> wait;
    if (!quiet)
        wait = std::make_unique<WaitWindowShown>(GetText(1572));
    WriteLogLine(kNameLog, kNameLogHeader);
    const int nameSize = nameFieldSize();
    for (; !rows.eof(); rows.moveNext()) {
        const SectionId section(rows[0].toInt16());
        const int16_t table = rows[1].toInt16();
        const QString seat = rows[2].toText();
        const int16_t round = rows[3].toInt16();
        const QString number = rows[4].toText();
        const QString stored = rows[5].toText();
        // Measured on the text as stored, before deciphering. With a field size of 50, a stored
        // text of 60 characters is too long and one of 50 is not.
        const bool tooLong = stored.size() > nameSize;
        // The scoring program wrote more than the field holds: the name goes on, and into the
        // name log, cut to the field's size; the stored row stays as it was.
        if (tooLong)
            WriteErrorLog(QStringLiteral("module=SendUpdatedPlayerNames; the name of section %1, "
                                         "table %2, seat %3, round %4 holds %5 characters, more "
                                         "than the %6 of its field; passed on cut to %6")
                              .arg(section.value)
                              .arg(table)
                              .arg(seat)
                              .arg(round)
                              .arg(stored.size())
                              .arg(nameSize));
        const QString name = stored.left(nameSize);
        const PairSeating start = firstSeating(section, table, round, seat);
        // A section whose letters give no link number cannot be addressed: the name keeps its
        // mark until the section has one.
        if (start.Section != SectionId() &&
            RunningSession.SectionTable[start.Section].SectionCode == 0)
            continue;
        // Logged before the command goes out, so a name whose command fails is already in the log
        // and appears there again when it is retried.
        WriteLogLine(kNameLog,
                     QStringList{QString::number(section.value), QString::number(table), seat,
                                 QString::number(round), QString::number(start.Section.value),
                                 QString::number(start.Table), start.Seat, number, name}
                         .join(QLatin1Char(';')));
        // Without packet mode or a known start the command is skipped, yet the row still counts as
        // handled and loses its mark below.
        if (start.Section != SectionId() && StationLink.PacketMode == 1) {
            // The whole stored text is deciphered and the result cut afterwards; the already cut
            // `name` serves the log only.
            const CommandReply sent = SendPlayerCommand(
                RunningSession.SectionTable[start.Section].SectionCode, start.Table,
                seatNumber(start.Seat), number, DecryptText(stored).left(nameSize));
            // Breaking out before clearMark keeps this row's mark. The sections collected so far
            // stay in the result, and the closing steps after the loop still run.
            if (sent.failed() || sent.portDead) {
                result.reply() = sent;
                break;
            }
        }
        clearMark(section, table, seat, round);
        // Collects the section of the row, not the one where the pair started. Rows from sections
        // 1, 1 and 3 give 1 and 3.
        if (std::find(result.sections.begin(), result.sections.end(), section) ==
            result.sections.end())
            result.sections.push_back(section);
    }
    wait.reset();
    if (!quiet)
        ProvisioningWindows::current().refreshPlayerNamesView();
    return result;
}

} // namespace tally
