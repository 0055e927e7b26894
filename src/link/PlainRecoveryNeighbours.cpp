// The link's own plain forms of what the recovery asks of the session provisioning and the hand
// records, over the session database, until those subsystems install theirs.

#include "link/ServerRecovery.h"

#include "common/Log.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "common/ValueCrypto.h"
#include "database/DatabaseUtilities.h"
#include "database/ServedTables.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/SessionReads.h"

#include <QStringList>

namespace tally {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");
// The pair numbers of a round without play in the byte protocol.
constexpr int kNoPlayPair = 999;

// Gives the seat's index in the order N, E, S, W, so "w" gives 3. Text that is none of the four,
// an empty one included, gives 0, the same number as North.
int seatNumber(const QString& direction) {
    static const QStringList seats{QStringLiteral("N"), QStringLiteral("E"), QStringLiteral("S"),
                                   QStringLiteral("W")};
    const qsizetype seat = seats.indexOf(direction.toUpper());
    return seat < 0 ? 0 : static_cast<int>(seat);
}

// One row of "Tables" as the loading needs it; group 0 means that no group is to be sent.
struct ServedTable {
    int section = 0;
    int table = 0;
    int group = 0;
};

// Reads the list to its end and drops the recordset on return, so loadSelectedTables can update
// "Tables" in its loop without a query still open on it.
std::vector<ServedTable> servedTables(db::Database& session) {
    // "Group" is an optional column of the session database; asking for it in a row without it is
    // avoided here, and the group is then 0.
    const bool withGroup = HasFields(session, QStringLiteral("Tables"), {QStringLiteral("Group")});
    // The condition names the alias t, which the query below must therefore give to "Tables". Its
    // text and its parameters belong together and are passed on as a pair.
    const SqlCondition served = ServedTablesCondition(QStringLiteral(R"(t."ComputerID")"));
    db::Recordset rows = session.openForwardOnly(
        QStringLiteral(R"(SELECT t.* FROM "Tables" t WHERE )") + served.sql +
            QStringLiteral(R"( ORDER BY t."Section", t."Table")"),
        served.params);
    std::vector<ServedTable> tables;
    for (; !rows.eof(); rows.moveNext())
        tables.push_back({rows["Section"].toInt16(), rows["Table"].toInt16(),
                          withGroup ? rows["Group"].toInt16() : 0});
    return tables;
}

// The rounds of a table: a playing round with its boards; in the byte protocol a round without
// play as such, in the packet protocol none. Gives the first reply that failed.
CommandReply sendRounds(db::Database& session, const SectionInfo& section,
                        const ServedTable& table) {
    // A session database may lack this column; the board list of each round then stays at its
    // default and the range from "LowBoard" to "HighBoard" is all the command gets.
    const bool withCustomBoards =
        HasFields(session, QStringLiteral("RoundData"), {QStringLiteral("CustomBoards")});
    db::Recordset rows = session.openForwardOnly(
        QStringLiteral(R"(SELECT * FROM "RoundData" WHERE "Section" = ? AND "Table" = ?
                          ORDER BY "Round")"),
        {table.section, table.table});
    // The rounds are collected before the first one is sent, so a database error while reading
    // them comes up before any round of this table has gone out.
    std::vector<RoundDataCommand> rounds;
    for (; !rows.eof(); rows.moveNext()) {
        RoundDataCommand round;
        round.sectionCode = section.sectionCode;
        round.table = table.table;
        round.round = rows["Round"].toInt16();
        round.nsPair = rows["NSPair"].toInt16();
        round.ewPair = rows["EWPair"].toInt16();
        round.firstBoard = rows["LowBoard"].toInt16();
        round.lastBoard = rows["HighBoard"].toInt16();
        if (withCustomBoards)
            round.boardList = rows["CustomBoards"].toText();
        // Both sides need a pair number other than 0 and other than the section's missing pair.
        // With missing pair 8, a round of 3 against 8 is not playing, and neither is 3 against 0.
        const bool playing = round.nsPair != 0 && round.ewPair != 0 &&
                             round.nsPair != section.missingPair &&
                             round.ewPair != section.missingPair;
        if (!playing) {
            if (StationLink.PacketMode == 1)
                continue;
            // The round is still sent in its place in the sequence, with 999 for both pairs in
            // place of what the row holds; the board numbers read above stay in the command.
            round.withoutBoards = true;
            round.nsPair = kNoPlayPair;
            round.ewPair = kNoPlayPair;
        }
        rounds.push_back(round);
    }
    // Only a failed exchange stops the rounds; the response code of a reply that did get through
    // is not looked at here.
    for (const RoundDataCommand& round : rounds) {
        const RoundDataReply reply = SendRoundDataCommand(round);
        if (reply.failed())
            return reply;
    }
    return {};
}

} // namespace

// Takes each table through a fixed order: add it, mark it in the database, send its group and
// rounds, then make it active. The first failed exchange ends the whole loading, while a table
// that the base station does not accept is merely passed over.
CommandReply PlainRecoveryNeighbours::loadSelectedTables(db::Database& session) {
    const std::map<int, SectionInfo> sections = ReadSections(session);
    for (const ServedTable& table : servedTables(session)) {
        const auto section = sections.find(table.section);
        // A section without a link number (see SectionLinkNumbers) cannot be addressed in the
        // base station.
        if (section == sections.end() || section->second.sectionCode == 0)
            continue;
        const int sectionCode = section->second.sectionCode;
        const CommandReply added = AddTableCommand(sectionCode, table.table);
        if (added.failed())
            return added;
        // Such a table gets no status update, group, rounds or activation from this run.
        if (added.responseCode != ResponseCode::Done)
            continue; // memory full or already there: the next table
        // The name sending picks only tables with "Status" 1, so this mark has to be set before
        // sendUpdatedPlayerNames runs, or the table's names would be left out.
        session.execute(QStringLiteral(R"(UPDATE "Tables" SET "Status" = 1, "LogOnOff" = 2
                                          WHERE "Section" = ? AND "Table" = ?)"),
                        {table.section, table.table});
        // Groups 1 to 255 are sent; 0, which also stands for a missing column, and 256 or more
        // leave the table without a group command.
        if (StationLink.PacketMode == 1 && table.group > 0 && table.group <= 255) {
            const CommandReply grouped = TableGroupCommand(sectionCode, table.table, table.group);
            if (grouped.failed())
                return grouped;
        }
        const CommandReply rounds = sendRounds(session, section->second, table);
        if (rounds.failed())
            return rounds;
        // Activation comes last, so this run does not activate a table before its rounds have been
        // sent; a failure above returns before reaching it.
        const CommandReply active = SetTableActiveCommand(sectionCode, table.table, true);
        if (active.failed())
            return active;
    }
    return {};
}

// Works through the marked names one at a time: log, send in the packet protocol, clear the mark.
// In the byte protocol nothing is sent, yet the names are logged and their marks cleared all the
// same.
CommandReply PlainRecoveryNeighbours::sendUpdatedPlayerNames(db::Database& session) {
    const bool withName =
        HasFields(session, QStringLiteral("PlayerNumbers"), {QStringLiteral("Name")});
    const SqlCondition served = ServedTablesCondition(QStringLiteral(R"(t."ComputerID")"));
    // Any nonzero "Updated" counts as a mark, including the -1 that the recovery sets. The join
    // limits the names to tables that are loaded and served by this computer.
    db::Recordset rows = session.openForwardOnly(
        QStringLiteral(R"(SELECT p.* FROM "PlayerNumbers" p
                          JOIN "Tables" t ON t."Section" = p."Section" AND t."Table" = p."Table"
                          WHERE p."Updated" <> 0 AND t."Status" = 1 AND )") +
            served.sql + QStringLiteral(R"( ORDER BY p."Section", p."Table")"),
        served.params);
    struct Name {
        int section, table, round;
        QString direction, number, name;
    };
    // The rows are copied out first because the loop below changes "Updated", the very column this
    // query filters on.
    std::vector<Name> names;
    for (; !rows.eof(); rows.moveNext())
        names.push_back({rows["Section"].toInt16(), rows["Table"].toInt16(),
                         rows["Round"].toInt16(), rows["Direction"].toText(),
                         rows["Number"].toText(), withName ? rows["Name"].toText() : QString()});
    // Returning here keeps the log free of a heading with no names under it.
    if (names.empty())
        return {};

    const std::map<int, SectionInfo> sections = ReadSections(session);
    WriteLogLine(QStringLiteral("\\NameLog.log"),
                 QStringLiteral("Section;Table;Direction;Round;OrgTable;OrgDirection;Number;Name"));
    for (const Name& name : names) {
        const auto section = sections.find(name.section);
        // A name for a section without a link number, or of no session, cannot be addressed: it
        // keeps its mark.
        if (section == sections.end() || section->second.sectionCode == 0)
            continue;
        // Logged before sending, so a name whose sending fails is in the log already and appears
        // again at the next attempt. Table and direction fill the Org columns too, as the name
        // goes to the seat it was entered for. The name is logged as stored; only the command gets
        // the DecryptText form.
        WriteLogLine(QStringLiteral("\\NameLog.log"),
                     QStringList{QString::number(name.section), QString::number(name.table),
                                 name.direction, QString::number(name.round),
                                 QString::number(name.table), name.direction, name.number,
                                 name.name}
                         .join(QLatin1Char(';')));
        if (StationLink.PacketMode == 1) {
            const CommandReply sent =
                SendPlayerCommand(section->second.sectionCode, name.table,
                                  seatNumber(name.direction), name.number, DecryptText(name.name));
            // The names left, this one included, keep their marks for the next sending.
            if (sent.failed())
                return sent;
        }
        // The round is part of the key: clearing the mark of North's round 3 leaves a mark on
        // North's round 2 at the same table untouched.
        session.execute(QStringLiteral(R"(UPDATE "PlayerNumbers" SET "Updated" = 0
                                          WHERE "Section" = ? AND "Table" = ?
                                            AND "Direction" = ? AND "Round" = ?)"),
                        {name.section, name.table, name.direction, name.round});
    }
    return {};
}

// Sends every deal of the section once per group, so 2 groups and 24 deals make 48 report lines
// under 2 group headings if no exchange fails. A section without rows in "Tables" has no groups,
// and then nothing is sent or reported.
CommandReply PlainRecoveryNeighbours::sendSectionHandRecords(db::Database& session, int section,
                                                             QString& report) {
    std::vector<int> groups;
    {
        const bool withGroup =
            HasFields(session, QStringLiteral("Tables"), {QStringLiteral("Group")});
        // Without a "Group" column the section's own number serves as its single group: section 3
        // gives the one group 3. The surrounding block ends this recordset before the next query
        // opens.
        db::Recordset rows = session.openForwardOnly(
            withGroup ? QStringLiteral(R"(SELECT DISTINCT "Group" AS "G" FROM "Tables"
                                          WHERE "Section" = ? ORDER BY 1)")
                      : QStringLiteral(R"(SELECT DISTINCT "Section" AS "G" FROM "Tables"
                                          WHERE "Section" = ?)"),
            {section});
        for (; !rows.eof(); rows.moveNext())
            groups.push_back(rows["G"].toInt16());
    }
    // A hand and a suit name joined give a column of "HandRecord", such as "WestSpades" for
    // holdings[3][0]. The order of both lists sets the indexes that EncodeDeal receives, so
    // neither can be rearranged alone.
    static const char* const hands[] = {"North", "East", "South", "West"};
    static const char* const suits[] = {"Spades", "Hearts", "Diamonds", "Clubs"};
    struct Deal {
        int board;
        Bytes bytes;
    };
    // Each deal is encoded once, ahead of the group loop, since every group is sent the same
    // bytes.
    std::vector<Deal> deals;
    db::Recordset rows = session.openForwardOnly(
        QStringLiteral(R"(SELECT * FROM "HandRecord" WHERE "Section" = ? ORDER BY "Board")"),
        {section});
    for (; !rows.eof(); rows.moveNext()) {
        DealHoldings holdings;
        for (size_t hand = 0; hand < 4; ++hand)
            for (size_t suit = 0; suit < 4; ++suit)
                holdings[hand][suit] =
                    rows[QLatin1String(hands[hand]) + QLatin1String(suits[suit])].toText();
        deals.push_back({rows["Board"].toInt16(), EncodeDeal(holdings)});
    }

    // The letter serves the report text only; for an unknown section it stays empty and the deals
    // are sent regardless.
    const std::map<int, SectionInfo> sections = ReadSections(session);
    const auto found = sections.find(section);
    const QString letter = found == sections.end() ? QString() : found->second.letter;
    for (const int group : groups) {
        if (groups.size() > 1)
            report += QStringLiteral("Group: ") + QString::number(group) + kLineEnd;
        for (const Deal& deal : deals) {
            QString line = GetText(417) + QLatin1Char(' ') + letter + QStringLiteral(", ") +
                           GetText(421) + QLatin1Char(' ') +
                           PadText(QString::number(deal.board), 2, 0) + QStringLiteral(": ");
            // For a deal without bytes this stays the default reply, which does not count as
            // failed, so the deal gets its line in the report and the loop moves on.
            CommandReply sent;
            if (deal.bytes.empty()) {
                line += GetText(727);
            } else {
                sent = SendHandRecordCommand(true, group, deal.board, deal.bytes);
                // A code other than Done is only worded into the line, with the number added when
                // it has no text of its own; the next deal still follows.
                const int code = sent.responseCode;
                line += code == ResponseCode::Done ? GetText(616)
                        : code == 8                ? GetText(728)
                                    : GetText(729) + QLatin1Char(' ') + QString::number(code);
            }
            // The line is reported and logged before the failure check, so the deal at which the
            // sending broke off is also on record.
            report += line + kLineEnd;
            WriteProgramLog(GetText(730) + QLatin1Char(' ') + line);
            if (sent.failed())
                return sent;
        }
    }
    return {};
}

// Both flags stay false; the recovery still sends the movement command with these values.
MovementFlags PlainRecoveryNeighbours::movementFlags(db::Database&) {
    return {};
}

} // namespace tally
