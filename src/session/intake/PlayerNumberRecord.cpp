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
#include "session/intake/PendingRecord.h"
#include "session/intake/SeatLetters.h"
#include "platform/PostedMessages.h"

#include <limits>

namespace tally {

namespace {

constexpr int16_t kTeamsScoring = 4;
const char* const kSeatLetters[] = {"N", "E", "S", "W"};
constexpr int kMemoPropertyType = 12;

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

// Where a record's number goes: the seat it names, the seat where the pair started, and the
// row that takes the number.
struct PlayerSeat {
    SectionId section;
    PlayerEntry entry;
    PairSeating target;
    PlayerRowKey key;
};

PlayerSeat resolve(const IntakeRecord& record) {
    PlayerSeat seat;
    seat.section = RequireSection(record);
    const int16_t table = record.table;
    const bool eachRound = GetEffectiveNumberEntryEachRound(seat.section);
    seat.entry = readEntry(record);
    seat.target = PairSeating{seat.section, table, QString(), seat.entry.seat};
    if (seat.entry.round != 0) {
        const PairSeating first =
            FirstSeatingOfPair(seat.section, table, seat.entry.round, seat.entry.seat);
        seat.target.Table = first.Table;
        seat.target.Seat = first.Seat;
    }
    seat.key = eachRound ? PlayerRowKey{seat.section, table, seat.entry.seat, seat.entry.round}
                         : PlayerRowKey{seat.section, seat.target.Table, seat.target.Seat, 0};
    return seat;
}

// The records of this instance whose names wait for the player lookup: their bytes and protocol,
// one a line, in a property of the session database written in the record's transaction. Only
// they are followed: a row without a name that another program wrote is that program's.
QString owedNamesProperty() {
    return InstancePropertyName(QStringLiteral("PlayerNamesOwed"));
}

QStringList owedNameRecords() {
    const std::optional<db::Property> owed =
        OpenSession.SessionDatabase.property(owedNamesProperty());
    return owed ? owed->value.toString().split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

void writeOwedNameRecords(const QStringList& records) {
    db::Database& database = OpenSession.SessionDatabase;
    const QString value = records.join(u'\n');
    if (database.property(owedNamesProperty()))
        database.setProperty(owedNamesProperty(), value);
    else if (!value.isEmpty())
        database.appendProperty({owedNamesProperty(), kMemoPropertyType, value});
}

QString owedLine(const IntakeRecord& record) {
    const QByteArray bytes(reinterpret_cast<const char*>(record.bytes.data()),
                           qsizetype(record.bytes.size()));
    return QString::fromLatin1(bytes.toHex()) +
           (record.protocol == WireProtocol::Packet ? QStringLiteral(" packet")
                                                    : QStringLiteral(" byte"));
}

IntakeRecord owedRecord(const QString& line) {
    const QByteArray hex = line.section(u' ', 0, 0).toLatin1();
    const QByteArray bytes = QByteArray::fromHex(hex);
    return ReadIntakeRecord(Bytes(bytes.begin(), bytes.end()),
                            line.section(u' ', 1) == u"packet" ? WireProtocol::Packet
                                                               : WireProtocol::Byte);
}

// The lookup database's failure, told once until a name can be looked up again: each number
// meets it, and what it costs is the same for all.
void tellNamesWait(const PlayerLookupError& failure) {
    if (RunningSession.PlayerLookupFailureTold)
        return;
    RunningSession.PlayerLookupFailureTold = true;
    WriteErrorLog(ErrorLogText(QStringLiteral("HandlePlayerNumberRecord: player name"), failure,
                               kPlayerNumberStep));
    Notice(failure.description() +
               QStringLiteral("\r\rThe numbers typed at the tables are stored; their names wait "
                              "for the player database and follow once it can be read."),
           PromptIcon::Exclamation);
}

// A name looked up: the next failure of the lookup is told again.
QString lookedUpNameTold(const QString& number, int16_t source) {
    QString name = lookedUpName(number, source);
    RunningSession.PlayerLookupFailureTold = false;
    return name;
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
            const PlayerSeat seat = resolve(record);
            const SectionId section = seat.section;
            const int16_t table = record.table;
            const PlayerEntry& entry = seat.entry;
            const PairSeating& target = seat.target;
            QString name;
            if (TableExists(OpenSession.SessionDatabase, QStringLiteral("PlayerNumbers"))) {
                const PlayerRowKey& key = seat.key;
                const StoredPlayer stored = findOrAddRow(key);
                const int16_t source = GetPlayerNameSource();
                std::optional<QVariant> newName;
                std::optional<PlayerLookupError> lookupFailure;
                if (source == NoNameSource) {
                    name = DecryptText(stored.name);
                } else {
                    try {
                        name = lookedUpNameTold(entry.number, source);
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
                if (lookupFailure) {
                    if (newName && !record.readAgain) {
                        QStringList owed = owedNameRecords();
                        owed.removeAll(owedLine(record));
                        writeOwedNameRecords(owed << owedLine(record));
                    }
                    outcome.owe(QStringLiteral("player name"),
                                [failure = *lookupFailure](ReadPassState&) {
                                    tellNamesWait(failure);
                                });
                }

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

bool FollowOwedPlayerNames(ReadPassState& pass) {
    db::Database& database = OpenSession.SessionDatabase;
    const int16_t source = GetPlayerNameSource();
    if (source == NoNameSource || !TableExists(database, QStringLiteral("PlayerNumbers")))
        return false;
    QStringList owed = owedNameRecords();
    bool named = false;
    while (!owed.isEmpty()) {
        const IntakeRecord record = owedRecord(owed.first());
        QString name;
        std::optional<PlayerSeat> seat;
        try {
            seat = resolve(record);
        } catch (const TmError& error) {
            // Its section or seat is gone from the session: nothing is owed any more.
            WriteErrorLog(ErrorLogText(QStringLiteral("FollowOwedPlayerNames"), error,
                                       kPlayerNumberStep));
        }
        // A lookup that still fails raises: this name and the rest wait for a later pass.
        if (seat)
            name = lookedUpNameTold(seat->entry.number, source);
        int changed = 0;
        {
            db::Transaction transaction(database);
            if (seat) {
                // The row still holds the number the record left without a name; a row changed
                // since is no longer this record's.
                QString set = QStringLiteral(R"("Name"=?)");
                if (!name.isEmpty())
                    set += QStringLiteral(R"(, "Processed"=0)");
                if (!name.isEmpty() && ProgramStatus.ConcurrentInstanceMode)
                    set += QStringLiteral(R"(, "Updated"=-1)");
                db::Params params = {name};
                params.append(keyParams(seat->key));
                params.append(seat->entry.number);
                changed = database.execute(
                    QStringLiteral(R"(UPDATE "PlayerNumbers" SET )") + set +
                        QStringLiteral(" WHERE ") + kKeyCondition +
                        QStringLiteral(R"( AND "Number"=? AND "Name" IS NULL)"),
                    params);
            }
            writeOwedNameRecords(owed.mid(1));
            transaction.commit();
        }
        owed.removeFirst();
        if (changed == 0 || name.isEmpty())
            continue;
        named = true;
        // Passed on as the record passes on a name it found at once; the concurrent instance
        // leaves it to the passing-on of changed names, as it does for its records.
        if (!ProgramStatus.ConcurrentInstanceMode && record.protocol == WireProtocol::Packet &&
            GetEffectiveShowPlayerNames() != 0)
            sendBack(record, seat->entry, seat->target, DecryptText(name));
        if (IsSectionPublishedToApp(seat->section.value)) {
            PassAppItems items;
            items.PassPlayers << appItem(seat->section, seat->target, seat->entry,
                                         DecryptText(name));
            pass.AppItems.append(items);
            pass.AppUploadDue = true;
        }
    }
    return named;
}

} // namespace tally
