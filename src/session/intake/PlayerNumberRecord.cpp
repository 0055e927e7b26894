#include "session/intake/PlayerNumberRecord.h"

#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "common/ValueCrypto.h"
#include "database/DatabaseUtilities.h"
#include "database/PlayerLookup.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "platform/Clock.h"
#include "platform/VbHelpers.h"
#include "session/EffectiveSettings.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"
#include "session/intake/SeatLetters.h"

#include <limits>

namespace tally {

namespace {

constexpr int16_t kTeamsScoring = 4;
const char* const kSeatLetters[] = {"N", "E", "S", "W"};

// What the record says: the seat, the round (0 without one) and the number.
struct PlayerEntry {
    QString seat;
    int16_t round = 0;
    QString number;
};

PlayerEntry readEntry(const IntakeRecord& record) {
    PlayerEntry entry;
    int firstDigit = 4;
    if (record.protocol == WireProtocol::Packet) {
        entry.seat = QLatin1String(kSeatLetters[(record.b(2) & 48) / 16]);
        if (record.size() == 12 && record.b(4) != 0) {
            entry.round = int16_t(record.b(4));
            firstDigit = 5;
        }
    } else {
        entry.seat = QLatin1String(kSeatLetters[record.b(3) & 3]);
    }
    entry.number =
        PlayerNumberDigits(Bytes(record.bytes.begin() + (firstDigit - 1), record.bytes.end()));
    return entry;
}

// The row that takes the number: the record's own seat and round when numbers are entered
// each round, else round 0 of the seat given.
struct PlayerRowKey {
    SectionId section;
    int16_t table = 0;
    QString seat;
    int16_t round = 0;
};

db::Params keyParams(const PlayerRowKey& key) {
    return {key.section.value, key.table, key.seat, key.round};
}

const QString kKeyCondition =
    QStringLiteral(R"("Section"=? AND "Table"=? AND "Direction"=? AND "Round"=?)");

// The row's stored name as stored and its number; empty without a row, or with more than one.
struct StoredPlayer {
    QString name;
    QString number;
};

StoredPlayer findOrAddRow(const PlayerRowKey& key) {
    db::Database& database = OpenSession.SessionDatabase;
    const int rows = database
                         .lookup(QStringLiteral(R"(SELECT COUNT(*) FROM "PlayerNumbers" WHERE )") +
                                     kKeyCondition,
                                 keyParams(key))
                         .toInt32();
    if (rows == 0) {
        database.execute(
            QStringLiteral(R"(INSERT INTO "PlayerNumbers" ("Section", "Table", "Direction", "Round")
                              VALUES (?, ?, ?, ?))"),
            keyParams(key));
        return {};
    }
    if (rows != 1)
        return {};
    db::Recordset row = database.openForwardOnly(
        QStringLiteral(R"(SELECT "Name", "Number" FROM "PlayerNumbers" WHERE )") + kKeyCondition,
        keyParams(key));
    return {row[QStringLiteral("Name")].toText(), row[QStringLiteral("Number")].toText()};
}

// The name the number has in the player lists; empty for a number that is no positive number.
QString lookedUpName(const QString& number, int16_t source) {
    const double value = Val(number);
    if (value <= 0 || value >= double(std::numeric_limits<int32_t>::max()))
        return {};
    return LookupPlayerName(number, source, GetTextBasedNumberSearch());
}

// The rows changed. With name source 2 the stored name stays as it is: an enciphered name is
// never written back in clear. A null name is one still to be looked up.
int updateRow(const PlayerRowKey& key, const QString& number, const std::optional<QVariant>& name) {
    QString sql =
        QStringLiteral(R"(UPDATE "PlayerNumbers" SET "Number"=?, "Processed"=0, "TimeLog"=?)");
    db::Params params = {number, ToDateSerial(Clock::current().now())};
    if (name) {
        sql += QStringLiteral(R"(, "Name"=?)");
        params.append(*name);
    }
    if (ProgramStatus.ConcurrentInstanceMode)
        sql += QStringLiteral(R"(, "Updated"=-1)");
    sql += QStringLiteral(" WHERE ") + kKeyCondition;
    params.append(keyParams(key));
    return OpenSession.SessionDatabase.execute(sql, params);
}

QString logLine(const SectionEntry& section, int16_t table, const PlayerEntry& entry,
                bool written) {
    QString line = section.Letter + QString::number(table) + QStringLiteral(", ") + entry.seat +
                   u' ' + GetText(719) + QStringLiteral(": ") + entry.number;
    if (!written)
        line += u' ' + GetText(720);
    if (entry.round != 0)
        line += QStringLiteral(", ") + GetText(419) + u' ' + QString::number(entry.round);
    return line;
}

// Command 29 to the seat the name belongs to; nothing when that seat is not known.
void sendBack(const IntakeRecord& record, const PlayerEntry& entry, const PairSeating& target,
              const QString& name) {
    const SectionId section = record.section;
    if (GetEWReturnHome() && RunningSession.SectionTable[section].ScoringType == kTeamsScoring) {
        const PairSeating start =
            GetStartSeatingOfTeamPair(section, record.table, entry.round, entry.seat);
        if (start.Table == 0 || start.Seat.isEmpty())
            return;
        SendPlayerCommand(RunningSession.SectionTable[start.Section].SectionCode, start.Table,
                          DirectionToNumber(start.Seat), entry.number, name);
        return;
    }
    if (target.Table == 0 || target.Seat.isEmpty())
        return;
    SendPlayerCommand(record.sectionCode.value, target.Table, DirectionToNumber(target.Seat),
                      entry.number, name);
}

AppItem appItem(SectionId section, const PairSeating& target, const PlayerEntry& entry,
                const QString& name) {
    AppItem item(AppItemKind::Player);
    item.set(QStringLiteral("SectionNo"), QString::number(section.value));
    int32_t pair = 0;
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "RoundData"."NSPair", "RoundData"."EWPair", "Section"."Winners"
                          FROM "RoundData" INNER JOIN "Section" ON "RoundData"."Section"="Section"."ID"
                          WHERE "RoundData"."Section"=? AND "RoundData"."Table"=? AND
                                "RoundData"."Round"=1)"),
        {section.value, target.Table});
    const bool northSouth = target.Seat == u"N" || target.Seat == u"S";
    if (!rows.eof()) {
        const bool oneWinner = rows[QStringLiteral("Winners")].toInt32() == 1;
        if (northSouth || target.Seat == u"E" || target.Seat == u"W") {
            pair = rows[QString::fromLatin1(northSouth ? "NSPair" : "EWPair")].toInt32();
            // "NS" or "EW"; "-" in a one-winner section; empty without a pair.
            item.set(QStringLiteral("PairSide"),
                     oneWinner ? QStringLiteral("-")
                               : QString::fromLatin1(northSouth ? "NS" : "EW"));
        }
    }
    item.set(QStringLiteral("PairNo"), QString::number(pair));
    // "1" North or East, "2" South or West.
    item.set(QStringLiteral("PlayerInPair"), target.Seat == u"N" || target.Seat == u"E"
                                                 ? QStringLiteral("1")
                                                 : QStringLiteral("2"));
    item.set(QStringLiteral("PlayerName"), name);
    item.set(QStringLiteral("PlayerNo"), entry.number);
    item.set(QStringLiteral("SessionGUID"), RunningSession.SectionTable[section].GUID);
    return item;
}

} // namespace

QString PlayerNumberDigits(const Bytes& digits) {
    QString number;
    for (const uint8_t byte : digits) {
        for (const int nibble : {byte & 15, byte >> 4}) {
            if (nibble == 0)
                return number;
            number += QString::number(nibble - 1);
        }
    }
    return number;
}

RecordOutcome HandlePlayerNumberRecord(const IntakeRecord& record) {
    return HandleRecord(
        QStringLiteral("HandlePlayerNumberRecord"), kPlayerNumberStep, false,
        [&](RecordOutcome& outcome) {
            const SectionId section = RequireSection(record);
            const int16_t table = record.table;
            const bool eachRound = GetEffectiveNumberEntryEachRound(section);
            const PlayerEntry entry = readEntry(record);
            PairSeating target{section, table, QString(), entry.seat};
            if (entry.round != 0) {
                const PairSeating first =
                    FirstSeatingOfPair(section, table, entry.round, entry.seat);
                target.Table = first.Table;
                target.Seat = first.Seat;
            }
            QString name;
            if (TableExists(OpenSession.SessionDatabase, QStringLiteral("PlayerNumbers"))) {
                const PlayerRowKey key = eachRound
                                             ? PlayerRowKey{section, table, entry.seat, entry.round}
                                             : PlayerRowKey{section, target.Table, target.Seat, 0};
                const StoredPlayer stored = findOrAddRow(key);
                const int16_t source = GetPlayerNameSource();
                std::optional<QVariant> newName;
                std::optional<PlayerLookupError> lookupFailure;
                if (source == NoNameSource) {
                    name = DecryptText(stored.name);
                } else {
                    try {
                        name = lookedUpName(entry.number, source);
                        newName = name;
                    } catch (const PlayerLookupError& error) {
                        // The lookup database's failure costs the name alone, and only until it
                        // can be read again: the number is stored, and the name stored before
                        // stays when it is this number's. Another number's name is taken away
                        // and left to be looked up (FollowOwedPlayerNames).
                        lookupFailure = error;
                        if (stored.number == entry.number)
                            name = DecryptText(stored.name);
                        else
                            newName = QVariant();
                    }
                }
                const bool written = updateRow(key, entry.number, newName) > 0;
                outcome.disposition = RecordDisposition::Stored;
                if (lookupFailure)
                    outcome.owe(QStringLiteral("player name"),
                                  [failure = *lookupFailure](ReadPassState&) { throw failure; });

                // Owed: a kill after the commit leaves them to the next read of the record.
                outcome.owe(QStringLiteral("program log"),
                              [line = logLine(RunningSession.SectionTable[section], table, entry,
                                              written)](ReadPassState& pass) {
                                  WriteProgramLog(line);
                                  pass.PlayerNamesChanged = true;
                              });
                if (record.protocol == WireProtocol::Packet && GetEffectiveShowPlayerNames() != 0)
                    outcome.owe(QStringLiteral("player command"),
                                  [record, entry, target, plain = DecryptText(name)](
                                      ReadPassState&) { sendBack(record, entry, target, plain); });
            }
            if (IsSectionPublishedToApp(section.value))
                outcome.appItems.PassPlayers << appItem(section, target, entry, DecryptText(name));
        });
}

bool FollowOwedPlayerNames() {
    db::Database& database = OpenSession.SessionDatabase;
    const int16_t source = GetPlayerNameSource();
    if (source == NoNameSource || !TableExists(database, QStringLiteral("PlayerNumbers")))
        return false;
    std::vector<std::pair<PlayerRowKey, QString>> owed;
    {
        db::Recordset rows = database.openForwardOnly(
            QStringLiteral(R"(SELECT "Section", "Table", "Direction", "Round", "Number"
                              FROM "PlayerNumbers"
                              WHERE "Name" IS NULL AND "Number" IS NOT NULL AND "Number"<>'')"));
        for (; !rows.eof(); rows.moveNext())
            owed.push_back({{SectionId(rows[QStringLiteral("Section")].toInt16()),
                             rows[QStringLiteral("Table")].toInt16(),
                             rows[QStringLiteral("Direction")].toText(),
                             rows[QStringLiteral("Round")].toInt16()},
                            rows[QStringLiteral("Number")].toText()});
    }
    bool named = false;
    for (const auto& [key, number] : owed) {
        // A lookup that still fails raises: this name and the rest wait for a later pass.
        const QString name = lookedUpName(number, source);
        // A name found is passed on to the table and the app as a changed name is, and shown
        // to the scoring program; a number the lists do not know is looked up no more.
        const QString set = name.isEmpty()
                                ? QStringLiteral(R"("Name"=?)")
                                : QStringLiteral(R"("Name"=?, "Processed"=0, "Updated"=-1)");
        db::Params params = {name};
        params.append(keyParams(key));
        params.append(number);
        const int changed = database.execute(
            QStringLiteral(R"(UPDATE "PlayerNumbers" SET )") + set + QStringLiteral(" WHERE ") +
                kKeyCondition + QStringLiteral(R"( AND "Number"=? AND "Name" IS NULL)"),
            params);
        named = named || (changed > 0 && !name.isEmpty());
    }
    return named;
}

} // namespace tally
