/*
 * Turns a station record that could not be stored into a row of an SQLite table and reads such
 * rows back. DeadLetterFor builds the letter from the record and its outcome, keep() writes it or
 * finds the one already there, and acknowledged() closes it by the id keep() returned. The empty
 * or filled "Acknowledged" column links the last two: keep() matches only letters where it is
 * still empty. The methods of a store share its one database connection.
 */
#include "session/intake/DeadLetters.h"

#include "common/FileHelpers.h"
#include "common/Log.h"
#include "database/SessionHandle.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/db/CommitThenSync.h"
#include "platform/db/PrivateStoreAside.h"

#include <QFile>
#include <QFileInfo>

namespace tally {

namespace {

// Names the table only for its definition; the SQL statements below spell "DeadLetters" out, so a
// rename has to change them too.
const QString kLetters = QStringLiteral("DeadLetters");

db::TableDef lettersTable() {
    using db::FieldDef;
    return {kLetters,
            {FieldDef::autoNumber("ID"), FieldDef::date("Received"), FieldDef::memo("SessionFile"),
             FieldDef::integer("Protocol"), FieldDef::of("Record", db::FieldType::LongBinary),
             FieldDef::integer("Section"), FieldDef::integer("Table"), FieldDef::integer("Step"),
             FieldDef::longInt("ErrorNumber"), FieldDef::memo("ErrorDescription"),
             // When the base station was seen dropping the record; empty until then, and in the
             // letters of an earlier version.
             FieldDef::date("Acknowledged")},
            {}};
}

// Stored as 1 for Packet and 0 for Byte; list() reverses this and reads every number other than 1
// as Byte, so a further protocol needs a change in both places.
int protocolNumber(WireProtocol protocol) {
    return protocol == WireProtocol::Packet ? 1 : 0;
}

} // namespace

// ID and Received keep their defaults here, since keep() sets both when it inserts. An outcome
// without an error leaves number 0 and an empty description.
DeadLetter DeadLetterFor(const IntakeRecord& record, const RecordOutcome& outcome) {
    DeadLetter letter;
    letter.SessionFile =
        OpenSession.SessionDatabase.isOpen() ? OpenSession.SessionDatabase.name() : QString();
    letter.Protocol = record.protocol;
    letter.Record = record.bytes;
    letter.Section = record.sectionCode;
    letter.Table = record.table;
    letter.Step = outcome.step;
    if (outcome.error) {
        letter.ErrorNumber = outcome.error->number();
        letter.ErrorDescription = outcome.error->description();
    }
    return letter;
}

QString DeadLetterStore::defaultPath() {
    return db::PrivateStorePath(QStringLiteral("DeadLetters.db"));
}

DeadLetterStore DeadLetterStore::open(const QString& path) {
    db::OpenedPrivateStore opened = db::openPrivateStoreOrSetAside(path, {lettersTable()});
    // A non-empty setAsideTo means the file at this path was moved away, so one log line reports
    // it, with the error's text added when there is one.
    if (!opened.setAsideTo.isEmpty()) {
        const QString line = QStringLiteral("DeadLetters: ") + opened.setAsideNotice(path);
        WriteErrorLog(opened.setAsideFor ? ErrorLogText(line, *opened.setAsideFor) : line);
    }
    return DeadLetterStore(std::move(opened.database));
}

DeadLetterStore::DeadLetterStore(db::Database database) : m_database(std::move(database)) {}

DeadLetterStore::Kept DeadLetterStore::keep(const DeadLetter& letter) {
    const QByteArray record(reinterpret_cast<const char*>(letter.Record.data()),
                            qsizetype(letter.Record.size()));
    Kept kept;
    // The lambda does the whole transaction, while the returned value carries a sync that was not
    // confirmed. In that case kept.id is already set, so the caller gets both the letter and the
    // reason to wait.
    kept.unconfirmed = db::CommitThenSync(m_database, [&] {
        db::Transaction transaction(m_database);
        // MAX over no matching rows gives NULL, which leads to the insert; with several matches
        // the newest letter is taken. COLLATE BINARY compares the file name by exact bytes, so
        // "a.db" and "A.db" are different sessions.
        const db::Value earlier = m_database.lookup(
            QStringLiteral(R"(SELECT MAX("ID") FROM "DeadLetters" WHERE "Record"=? AND
                              "SessionFile"=? COLLATE BINARY AND "Acknowledged" IS NULL)"),
            {record, letter.SessionFile});
        if (!earlier.isNull()) {
            kept.id = earlier.variant().toLongLong();
            kept.foundAgain = true;
            // Nothing was changed on this path, but it still ends through CommitThenSync, so a
            // letter found again is also reported as unconfirmed when the sync fails.
            transaction.commit();
            return;
        }
        m_database.execute(
            QStringLiteral(R"(INSERT INTO "DeadLetters" ("Received", "SessionFile", "Protocol",
                              "Record", "Section", "Table", "Step", "ErrorNumber",
                              "ErrorDescription") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))"),
            {Clock::current().now(), letter.SessionFile, protocolNumber(letter.Protocol), record,
             letter.Section.value, letter.Table, letter.Step, qint64(letter.ErrorNumber),
             letter.ErrorDescription});
        kept.id = m_database.lastInsertId();
        transaction.commit();
    });
    return kept;
}

void DeadLetterStore::acknowledged(qint64 id) {
    // Has to be in scope while the update runs, as it covers the commits made on this connection
    // until the method returns.
    const db::UnsyncedCommits note(m_database);
    m_database.execute(QStringLiteral(R"(UPDATE "DeadLetters" SET "Acknowledged"=? WHERE "ID"=?)"),
                       {Clock::current().now(), id});
}

int DeadLetterStore::count() {
    return m_database.lookup(QStringLiteral(R"(SELECT COUNT(*) FROM "DeadLetters")")).toInt32();
}

std::vector<DeadLetter> DeadLetterStore::list() {
    std::vector<DeadLetter> letters;
    db::Recordset rows =
        m_database.openForwardOnly(QStringLiteral(R"(SELECT * FROM "DeadLetters" ORDER BY "ID")"));
    // Columns are read by name, so their order in the table doesn't matter. "Acknowledged" is not
    // copied, which means closed and open letters look alike in the result.
    for (; !rows.eof(); rows.moveNext()) {
        DeadLetter letter;
        letter.ID = rows["ID"].toInt32();
        letter.Received = rows["Received"].toDateTime();
        letter.SessionFile = rows["SessionFile"].toText();
        letter.Protocol =
            rows["Protocol"].toInt16() == 1 ? WireProtocol::Packet : WireProtocol::Byte;
        const QByteArray bytes = rows["Record"].variant().toByteArray();
        letter.Record.assign(bytes.cbegin(), bytes.cend());
        letter.Section = SectionCode(rows["Section"].toInt16());
        letter.Table = rows["Table"].toInt16();
        letter.Step = rows["Step"].toInt16();
        letter.ErrorNumber = long(rows["ErrorNumber"].variant().toLongLong());
        letter.ErrorDescription = rows["ErrorDescription"].toText();
        letters.push_back(std::move(letter));
    }
    return letters;
}

} // namespace tally
