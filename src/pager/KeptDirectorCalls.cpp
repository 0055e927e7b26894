#include "pager/KeptDirectorCalls.h"

#include "common/FileHelpers.h"
#include "common/KeptFilesNotice.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "database/SessionHandle.h"
#include "database/SessionKey.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/db/CommitThenSync.h"
#include "platform/db/PrivateStoreAside.h"

namespace tally {

namespace {

const QString kPages = QStringLiteral("Pages");
const QString kCalls = QStringLiteral("Calls");

// Layout 1 keys the rows by the session's identity, and dates every row.
constexpr int kLayout = 1;

std::vector<db::TableDef> storeTables() {
    using db::FieldDef;
    return {
        {kPages,
         {FieldDef::autoNumber("ID"), FieldDef::memo("SessionFile"), FieldDef::integer("Instance"),
          FieldDef::memo("PagerNumber"), FieldDef::memo("Message"), FieldDef::date("Queued"),
          FieldDef::memo("SessionIdentity"), FieldDef::date("Kept"), FieldDef::memo("RecordKey")},
         {}},
        {kCalls,
         {FieldDef::autoNumber("ID"), FieldDef::memo("SessionFile"), FieldDef::integer("Instance"),
          FieldDef::memo("SectionLetter"), FieldDef::integer("TableNo"),
          FieldDef::integer("RoundNo"), FieldDef::memo("CallTime"),
          FieldDef::memo("SessionIdentity"), FieldDef::date("Kept"), FieldDef::memo("RecordKey")},
         {}}};
}

// The rows of layout 0 were keyed by the session file's path alone: they keep it, with no
// identity, until a session opened at that path takes them over (prepareFor); their age
// counts from the upgrade, so that none is pruned before its session had the time to come back.
void upgradeStore(db::Database& db, int from) {
    if (from >= 1)
        return;
    for (const QString& table : {kPages, kCalls}) {
        db.execute(QStringLiteral(R"(UPDATE "%1" SET "Kept"=? WHERE "Kept" IS NULL)").arg(table),
                   {Clock::current().now()});
        db.createIndex(table, {table + QStringLiteral("BySession"),
                               {QStringLiteral("SessionIdentity"), QStringLiteral("Instance")}});
    }
}

// The open session's file as it was opened, for the log.
QString openSessionName() {
    return OpenSession.SessionDatabase.isOpen() ? OpenSession.SessionDatabase.name() : QString();
}

int instance() {
    return ProgramStatus.ConcurrentInstanceMode ? 1 : 0;
}

// The rows of the session of `key` and of every copy, bound by sessionParams: those of its
// identity, or those of its path for a session that has no identity (as an earlier layout kept
// every session's: under the path as the file was opened).
QString sessionRows(const KeptDirectorCalls::Key& key) {
    return key.identity.isEmpty()
               ? QStringLiteral(R"(IFNULL("SessionIdentity", '')='' AND "SessionFile" COLLATE
                                   BINARY IN (?, ?))")
               : QStringLiteral(R"("SessionIdentity"=?)");
}

db::Params sessionParams(const KeptDirectorCalls::Key& key) {
    return key.identity.isEmpty() ? db::Params{key.file, key.opened} : db::Params{key.identity};
}

// Hands each row of `table` kept for the session of `key` and this copy, oldest first, with its
// ID. A row that cannot be read (a number out of range, a time that is no date) is set aside
// with one error-log line that holds what it kept, and removed: it hides none of the rows behind
// it, and is not told again.
template <typename Take>
void eachRowOfThisCopy(db::Database& db, const QString& table, const KeptDirectorCalls::Key& key,
                       const QString& store, const Take& take) {
    std::vector<qint64> setAside;
    {
        db::Recordset rows = db.openForwardOnly(
            QStringLiteral(R"(SELECT * FROM "%1" WHERE %2 AND "Instance"=? ORDER BY "ID")")
                .arg(table, sessionRows(key)),
            sessionParams(key) + db::Params{QVariant(instance())});
        for (; !rows.eof(); rows.moveNext()) {
            const qint64 id = qint64(rows["ID"].variant().toLongLong());
            try {
                take(rows, id);
            } catch (const TmError& error) {
                QStringList values;
                for (int field = 0; field < rows.fieldCount(); ++field)
                    values << rows[field].variant().toString();
                WriteErrorLog(ErrorLogText(QStringLiteral("KeptDirectorCalls; a row that cannot "
                                                          "be read is set aside; store=") +
                                               store + QStringLiteral("; ") + table +
                                               QStringLiteral(" row ") + values.join(u'|'),
                                           error));
                setAside.push_back(id);
            }
        }
    }
    // A row set aside that a power loss brings back is set aside again: not worth a wait.
    const db::UnsyncedCommits note(db);
    for (const qint64 id : setAside)
        db.execute(QStringLiteral("DELETE FROM \"") + table + QStringLiteral(R"(" WHERE "ID" = ?)"),
                   {id});
}

// The row of `table` that an earlier attempt kept for the station record of `recordKey` (and
// the pager, for a page); 0 when there is none, or no key to look for. The key is the record's
// alone (IntakeRecord::key): a row of a record read again after an end that came before its
// acknowledge is found whatever session or copy asks.
qint64 rowOfRecord(db::Database& db, const QString& table, const QString& recordKey,
                   const QString& pagerNumber = {}) {
    if (recordKey.isEmpty())
        return 0;
    const db::Value row =
        pagerNumber.isEmpty()
            ? db.lookup(
                  QStringLiteral(R"(SELECT MAX("ID") FROM "%1" WHERE "RecordKey"=?)").arg(table),
                  {recordKey})
            : db.lookup(QStringLiteral(R"(SELECT MAX("ID") FROM "%1" WHERE "RecordKey"=? AND
                                          "PagerNumber"=? COLLATE BINARY)")
                            .arg(table),
                        {recordKey, pagerNumber});
    return row.isNull() ? 0 : qint64(row.variant().toLongLong());
}

} // namespace

QString KeptDirectorCalls::defaultPath() {
    return db::PrivateStorePath(QStringLiteral("DirectorCalls.db"));
}

KeptDirectorCalls::KeptDirectorCalls() {
    try {
        m_path = defaultPath();
    } catch (const TmError&) {
        // Looked for again at the first use, which says what failed.
    }
}

KeptDirectorCalls::KeptDirectorCalls(QString path) : m_path(std::move(path)) {}

db::Database& KeptDirectorCalls::database() {
    if (m_database.isOpen())
        return m_database;
    if (m_path.isEmpty())
        m_path = defaultPath();
    db::OpenedPrivateStore opened =
        db::openPrivateStoreOrSetAside(m_path, storeTables(), {kLayout, upgradeStore});
    if (!opened.setAsideTo.isEmpty()) {
        const QString line = QStringLiteral("KeptDirectorCalls: ") + opened.setAsideNotice(m_path) +
                             QStringLiteral("; the calls and pages it kept are not brought back");
        WriteErrorLog(opened.setAsideFor ? ErrorLogText(line, *opened.setAsideFor) : line);
    }
    m_database = std::move(opened.database);
    return m_database;
}

void KeptDirectorCalls::close() {
    m_database.close();
}

KeptDirectorCalls::Key KeptDirectorCalls::sessionKey() {
    db::Database& session = OpenSession.SessionDatabase;
    if (!session.isOpen())
        return {};
    try {
        const SessionKey read = SessionKeyOf(session);
        m_lastKey = {SessionKeyPath(read.file), read.identity(), read.file};
    } catch (const TmError&) {
        // A session held by another program a moment: its identity, read at its open, is known.
        if (m_lastKey.opened != session.name())
            throw;
    }
    return m_lastKey;
}

std::optional<TmError> KeptDirectorCalls::prepareFor(db::Database& db, const Key& key) {
    if (m_preparedFor && *m_preparedFor == key)
        return std::nullopt;
    std::optional<TmError> unconfirmed = db::CommitThenSync(db, [&] {
        db::Transaction transaction(db);
        for (const QString& table : {kPages, kCalls}) {
            // The rows an earlier layout kept under this path alone: this session's as far as
            // can be told, since it is the one found there now.
            if (!key.identity.isEmpty())
                db.execute(QStringLiteral(R"(UPDATE "%1" SET "SessionIdentity"=? WHERE
                                             "SessionIdentity" IS NULL AND
                                             "SessionFile" COLLATE BINARY IN (?, ?))")
                               .arg(table),
                           {key.identity, key.file, key.opened});
            // What the director can still act on is the open session's: its calls, which its
            // list shows, and its pages, until sent. Another session's rows wait for it to be
            // opened again for some days (the partner copy, which shares the store, has the same
            // session open), and go after that: its calls were dealt with at the tables long
            // since, and a page that late would call the director to a table nobody sits at. A
            // row with no identity is another session's too when this one has an identity.
            db.execute(QStringLiteral(R"(DELETE FROM "%1" WHERE "Kept" < ? AND NOT IFNULL(%2, 0))")
                           .arg(table, sessionRows(key)),
                       db::Params{Clock::current().now().addDays(-kOtherSessionsKeptDays)} +
                           sessionParams(key));
        }
        transaction.commit();
    });
    m_preparedFor = key;
    return unconfirmed;
}

template <typename Action>
bool KeptDirectorCalls::attempt(const QString& what, const Action& action) {
    std::optional<TmError> unconfirmed;
    try {
        unconfirmed = action(database());
    } catch (const TmError& error) {
        // Opened again at the next use: the condition may have cleared by then.
        m_database = db::Database();
        WriteErrorLog(ErrorLogText(QStringLiteral("KeptDirectorCalls; ") + what +
                                       QStringLiteral("; store=") + m_path,
                                   error));
        NoteKeptFilesFailing(KeptFiles::DirectorCalls,
                             m_path.isEmpty() ? QStringLiteral("no data folder") : m_path,
                             error.description());
        return false;
    }
    if (!unconfirmed) {
        NoteKeptFilesWritten(KeptFiles::DirectorCalls);
        return true;
    }
    // Committed: the row is in the file and is used as written; it is never written again,
    // and the next write's sync confirms it.
    WriteErrorLog(ErrorLogText(QStringLiteral("KeptDirectorCalls; ") + what +
                                   QStringLiteral("; store=") + m_path +
                                   QStringLiteral("; written, not confirmed on the disk"),
                               *unconfirmed));
    NoteKeptFilesUnconfirmed(KeptFiles::DirectorCalls, m_path, unconfirmed->description());
    return true;
}

qint64 KeptDirectorCalls::keepPage(const cQueueItem& item, const QString& recordKey) {
    qint64 kept = 0;
    attempt(QStringLiteral("keep the page for pager ") + item.pagerNumber, [&](db::Database& db) {
        const Key key = sessionKey();
        return db::CommitThenSync(db, [&] {
            db::Transaction transaction(db);
            qint64 row = rowOfRecord(db, kPages, recordKey, item.pagerNumber);
            if (row == 0) {
                db.execute(QStringLiteral(R"(INSERT INTO "Pages" ("SessionFile", "SessionIdentity",
                                             "Instance", "PagerNumber", "Message", "Queued",
                                             "Kept", "RecordKey") VALUES (?, ?, ?, ?, ?, ?, ?, ?))"),
                           {key.file, key.identity, instance(), item.pagerNumber, item.message,
                            item.queued, Clock::current().now(),
                            recordKey.isEmpty() ? QVariant() : QVariant(recordKey)});
                row = db.lastInsertId();
            }
            transaction.commit();
            kept = row;
        });
    });
    if (kept == 0) {
        kept = --m_lastUnkept;
        m_unkeptPages.insert(kept);
        return kept;
    }
    // A page of the record that this process holds already (sent again from the open) is
    // not queued twice.
    return m_livePages.insert(kept).second ? kept : 0;
}

void KeptDirectorCalls::pageFinished(qint64 kept) {
    if (kept < 0)
        m_unkeptPages.erase(kept);
    if (kept <= 0)
        return;
    if (attempt(QStringLiteral("drop the finished page ") + QString::number(kept),
                [&](db::Database& db) {
                    return db::CommitThenSync(db, [&] {
                        db.execute(QStringLiteral(R"(DELETE FROM "Pages" WHERE "ID" = ?)"), {kept});
                    });
                }))
        m_livePages.erase(kept);
}

std::vector<cQueueItem> KeptDirectorCalls::takePagesToResume() {
    std::vector<cQueueItem> pages;
    attempt(QStringLiteral("read the pages of ") + openSessionName(), [&](db::Database& db) {
        const Key key = sessionKey();
        std::optional<TmError> unconfirmed = prepareFor(db, key);
        eachRowOfThisCopy(db, kPages, key, m_path, [&](db::Recordset& rows, qint64 kept) {
            if (m_livePages.count(kept) != 0)
                return;
            cQueueItem item{rows["PagerNumber"].toText(), rows["Message"].toText(),
                            rows["Queued"].toDateTime()};
            item.kept = kept;
            pages.push_back(std::move(item));
        });
        return unconfirmed;
    });
    for (const cQueueItem& item : pages)
        m_livePages.insert(item.kept);
    return pages;
}

bool KeptDirectorCalls::keepCall(const KeptCall& call, const QString& recordKey) {
    qint64 kept = 0;
    attempt(QStringLiteral("keep the call of table ") + call.sectionLetter +
                QString::number(call.table),
            [&](db::Database& db) {
                const Key key = sessionKey();
                return db::CommitThenSync(db, [&] {
                    db::Transaction transaction(db);
                    qint64 row = rowOfRecord(db, kCalls, recordKey);
                    if (row == 0) {
                        db.execute(QStringLiteral(R"(INSERT INTO "Calls" ("SessionFile",
                                              "SessionIdentity", "Instance", "SectionLetter",
                                              "TableNo", "RoundNo", "CallTime", "Kept",
                                              "RecordKey") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))"),
                                   {key.file, key.identity, instance(), call.sectionLetter,
                                    call.table, call.round, call.time, Clock::current().now(),
                                    recordKey.isEmpty() ? QVariant() : QVariant(recordKey)});
                        row = db.lastInsertId();
                    }
                    transaction.commit();
                    kept = row;
                });
            });
    // Not kept: shown all the same, for this run.
    return kept == 0 || m_shownCalls.insert(kept).second;
}

std::vector<KeptCall> KeptDirectorCalls::takeCallsToShow() {
    std::vector<KeptCall> calls;
    attempt(QStringLiteral("read the calls of ") + openSessionName(), [&](db::Database& db) {
        const Key key = sessionKey();
        std::optional<TmError> unconfirmed = prepareFor(db, key);
        eachRowOfThisCopy(db, kCalls, key, m_path, [&](db::Recordset& rows, qint64 id) {
            if (m_shownCalls.count(id) != 0)
                return;
            KeptCall call{rows["SectionLetter"].toText(), rows["TableNo"].toInt16(),
                          rows["RoundNo"].toInt16(), rows["CallTime"].toText()};
            m_shownCalls.insert(id);
            calls.push_back(std::move(call));
        });
        return unconfirmed;
    });
    return calls;
}

} // namespace tally
