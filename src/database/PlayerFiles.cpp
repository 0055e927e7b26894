/*
 * Loads a player file of fixed-length records into one of two database tables. ReadPlayerFile
 * turns the bytes into a list of entries in memory, and the list is then written to the chosen
 * table inside one transaction. Reading is finished before a table is touched, so an unreadable
 * file leaves both lists alone. Player numbers stay as the file has them until they are written,
 * when they are converted and stored both as text and as a number.
 */
#include "database/PlayerFiles.h"

#include "common/FileHelpers.h"
#include "common/TextHelpers.h"
#include "common/WaitWindow.h"
#include "database/PlayerLookup.h"
#include "database/SessionHandle.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/HeldFiles.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"
#include "platform/db/Database.h"

#include <QBuffer>

namespace tally {

namespace {

// Counts the space between the two name parts as well.
constexpr int kMaxNameLength = 18;
constexpr int kProgressEvery = 1000;
const QString kLoadingText = QStringLiteral("Loading player database");

// One text field of a record: its bytes up to the first NUL, without the spaces around it.
QString fieldText(const QByteArray& record, int offset, int length) {
    // Whatever follows a NUL within the field is dropped before decoding, so leftover bytes there
    // do not reach the name or number.
    QByteArray bytes = record.mid(offset, length);
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    return TrimSpaces(FromCp1252(bytes));
}

void warn(const QString& text) {
    MsgBox(text, PromptButtons::Ok, PromptIcon::Exclamation);
}

// Empties the list and adds one row per player with a number, all or nothing.
void replacePlayerList(db::Database& database, int target,
                       const std::vector<PlayerFileEntry>& players) {
    const bool lookup = target == LookupPlayerList;
    const QString table = lookup ? kPlayerLookupTable : kSessionPlayerTable;
    const QString insert =
        lookup ? QStringLiteral(R"(INSERT INTO "%1" ("ID", "Name", "LastUpdate", "strID") )"
                                "VALUES (?, ?, ?, ?)")
                     .arg(table)
               : QStringLiteral(R"(INSERT INTO "%1" ("ID", "Name", "strID") VALUES (?, ?, ?))")
                     .arg(table);
    const double today = DateSerialOf(Clock::current().now().date());

    // The deletion belongs to the transaction too: an error before the commit brings the old rows
    // back.
    db::Transaction transaction(database);
    database.execute(QStringLiteral(R"(DELETE FROM "%1")").arg(table));
    for (const PlayerFileEntry& player : players) {
        if (!player.number.isEmpty()) {
            const QString strID = ConvertACBLPlayerNumber(player.number);
            // The text keeps leading zeros and the number loses them: "0012345" is stored with
            // strID "0012345" and ID 12345. Name lookup can search by either.
            const int32_t id = ToInt32(Val(strID));
            if (lookup)
                database.execute(insert, {id, player.name, today, strID});
            else
                database.execute(insert, {id, player.name, strID});
        }
        // Stands outside the test for a number, so that a skipped player at record 1000 or 2000
        // still moves the progress text on.
        if (player.recordNumber % kProgressEvery == 0)
            ShowPreparing(
                QStringLiteral("%1 (%2 entries)").arg(kLoadingText).arg(player.recordNumber));
    }
    transaction.commit();
}

} // namespace

std::vector<PlayerFileEntry> ReadPlayerFile(const QString& path) {
    using namespace PlayerFileLayout;
    RefuseFileHeldByThisProcess(path, QStringLiteral("ReadPlayerFile"));
    // The director chose the file.
    QByteArray bytes;
    if (const auto failure = TryReadFile(path, bytes, Links::Follow))
        throw TmError(
            failure->errorNumber() == ErrorNumber::FileNotFound ? ErrorNumber::FileNotFound
                                                                : ErrorNumber::PathFileAccess,
            QStringLiteral("Cannot read the player file %1: %2").arg(path, failure->reason()),
            QStringLiteral("ReadPlayerFile"));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    // A trailing piece counts as a record or not by rounding: 990 bytes give 3 records, 1155 bytes
    // (3.5) give 4, and 825 bytes (2.5) give 2. A file of 165 bytes (0.5) gives 0 and is refused
    // below.
    const auto recordCount = static_cast<qint64>(RoundHalfEven(double(file.size()) / RecordLength));
    if (recordCount == 0)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("The player file %1 holds no player records (%2 bytes)")
                          .arg(path)
                          .arg(file.size()),
                      QStringLiteral("ReadPlayerFile"));

    std::vector<PlayerFileEntry> players;
    players.reserve(size_t(recordCount > 1 ? recordCount - 1 : 0));
    file.seek(RecordLength); // record 1 describes the file, not a player
    for (qint64 number = 2; number <= recordCount; ++number) {
        QByteArray record = file.read(RecordLength);
        // Rounding up needs at least 165 bytes of the last record, and the fields used end at byte
        // 117, so padding a short record does not blank them. A larger field offset would change
        // that.
        if (record.size() < RecordLength)
            record.append(QByteArray(RecordLength - record.size(), ' '));
        players.push_back({int(number),
                           BuildPlayerName(fieldText(record, NamePart1Offset, NamePart1Length),
                                           fieldText(record, NamePart2Offset, NamePart2Length)),
                           fieldText(record, NumberOffset, NumberLength)});
    }
    return players;
}

// The first part has priority: 11 characters there leave 18 - 1 - 11 = 6 for the second.
// Apostrophes go after the cutting, so a name that held one may end up shorter than the limit.
QString BuildPlayerName(const QString& namePart1, const QString& namePart2) {
    const QString first = TrimSpaces(namePart1).left(kMaxNameLength);
    // The lower bound of 0 matters when the first part fills all 18 characters: left() with -1
    // would return the whole second part.
    const QString second =
        TrimSpaces(namePart2).left(std::max<qsizetype>(0, kMaxNameLength - 1 - first.size()));
    QString name = first + QLatin1Char(' ') + second;
    return name.remove(QLatin1Char('\''));
}

QString ConvertACBLPlayerNumber(const QString& number) {
    if (number.isEmpty())
        return number;
    const QChar first = number.at(0);
    // Only capital letters are converted, by their distance from "J": "R123" becomes "9123".
    if (first >= QLatin1Char('J') && first <= QLatin1Char('R'))
        return QString::number(first.unicode() - 'J' + 1) + number.mid(1);
    if (first == QLatin1Char('#'))
        return number.mid(1);
    return number;
}

void LoadACBLPlayerDatabase(const QString& path, int target,
                            const std::function<void()>& upgradeLookupDatabase) {
    if (target != SessionPlayerList && target != LookupPlayerList)
        throw TmError(ErrorNumber::InvalidArgument,
                      QStringLiteral("Unknown player list %1").arg(target),
                      QStringLiteral("LoadACBLPlayerDatabase"));
    if (!DoesFileExist(path)) {
        warn(QStringLiteral("The ACBL player database could not be located. Database has not "
                            "been loaded.") +
             QChar(13) + QStringLiteral("Expected location: ") + path);
        return;
    }
    WaitWindowScope wait(kLoadingText);
    // Read before the lookup database is checked or upgraded, so a bad player file stops the
    // loading with that database untouched.
    const std::vector<PlayerFileEntry> players = ReadPlayerFile(path);
    if (target == SessionPlayerList) {
        replacePlayerList(OpenSession.SessionDatabase, target, players);
        return;
    }
    const QString lookupPath = PlayerLookupDatabasePath();
    if (!DoesFileExist(lookupPath)) {
        warn(QStringLiteral("File %1 does not exist. The tournament database cannot be processed.")
                 .arg(lookupPath));
        return;
    }
    // Runs before the database is opened here, so the rows go into the upgraded tables. Loading
    // the session list does not call it.
    if (upgradeLookupDatabase)
        upgradeLookupDatabase();
    db::Database lookup = db::Database::openUnlessHeld(lookupPath);
    replacePlayerList(lookup, target, players);
}

} // namespace tally
