#include "pager/KeptDirectorCalls.h"

#include "common/FileHelpers.h"
#include "common/KeptFilesNotice.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "platform/db/PrivateStoreAside.h"

namespace tally {

namespace {

const QString kPages = QStringLiteral("Pages");
const QString kCalls = QStringLiteral("Calls");

std::vector<db::TableDef> storeTables() {
    using db::FieldDef;
    return {
        {kPages,
         {FieldDef::autoNumber("ID"), FieldDef::memo("SessionFile"), FieldDef::integer("Instance"),
          FieldDef::memo("PagerNumber"), FieldDef::memo("Message"), FieldDef::date("Queued")},
         {}},
        {kCalls,
         {FieldDef::autoNumber("ID"), FieldDef::memo("SessionFile"), FieldDef::integer("Instance"),
          FieldDef::memo("SectionLetter"), FieldDef::integer("TableNo"),
          FieldDef::integer("RoundNo"), FieldDef::memo("CallTime")},
         {}}};
}

// What the kept rows belong to: the open session's file and this copy.
QString sessionFile() {
    return OpenSession.SessionDatabase.isOpen() ? OpenSession.SessionDatabase.name() : QString();
}

int instance() {
    return ProgramStatus.ConcurrentInstanceMode ? 1 : 0;
}

// Hands each row of `table` kept for the open session and this copy, oldest first, with its ID.
// A row that cannot be read (a number out of range, a time that is no date) is set aside with
// one error-log line that holds what it kept, and removed: it hides none of the rows behind it,
// and is not told again.
template <typename Take>
void eachRowOfThisCopy(db::Database& db, const QString& table, const QString& store,
                       const Take& take) {
    std::vector<qint64> setAside;
    {
        db::Recordset rows = db.openForwardOnly(
            QStringLiteral("SELECT * FROM \"") + table +
                QStringLiteral(R"(" WHERE "SessionFile" = ? AND "Instance" = ? ORDER BY "ID")"),
            {sessionFile(), instance()});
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
    for (const qint64 id : setAside)
        db.execute(QStringLiteral("DELETE FROM \"") + table + QStringLiteral(R"(" WHERE "ID" = ?)"),
                   {id});
}

} // namespace

QString KeptDirectorCalls::defaultPath() {
    return GetDataFolder() + QStringLiteral("DirectorCalls.db");
}

KeptDirectorCalls::KeptDirectorCalls(QString path) : m_path(std::move(path)) {}

db::Database& KeptDirectorCalls::database() {
    if (m_database.isOpen())
        return m_database;
    db::OpenedPrivateStore opened = db::openPrivateStoreOrSetAside(m_path, storeTables());
    if (opened.setAsideFor)
        WriteErrorLog(ErrorLogText(QStringLiteral("KeptDirectorCalls: ") +
                                       opened.setAsideNotice(m_path) +
                                       QStringLiteral("; the calls and pages it kept are not "
                                                      "brought back"),
                                   *opened.setAsideFor));
    m_database = std::move(opened.database);
    return m_database;
}

template <typename Action>
bool KeptDirectorCalls::attempt(const QString& what, const Action& action) {
    try {
        action(database());
        NoteKeptFilesWritten(KeptFiles::DirectorCalls);
        return true;
    } catch (const TmError& error) {
        // Opened again at the next use: the condition may have cleared by then.
        m_database = db::Database();
        WriteErrorLog(ErrorLogText(QStringLiteral("KeptDirectorCalls; ") + what +
                                       QStringLiteral("; store=") + m_path,
                                   error));
        NoteKeptFilesFailing(KeptFiles::DirectorCalls, m_path, error.description());
        return false;
    }
}

qint64 KeptDirectorCalls::keepPage(const cQueueItem& item) {
    qint64 kept = 0;
    attempt(QStringLiteral("keep the page for pager ") + item.pagerNumber, [&](db::Database& db) {
        db.execute(QStringLiteral(R"(INSERT INTO "Pages" ("SessionFile", "Instance", "PagerNumber",
                                     "Message", "Queued") VALUES (?, ?, ?, ?, ?))"),
                   {sessionFile(), instance(), item.pagerNumber, item.message, item.queued});
        kept = db.lastInsertId();
    });
    if (kept == 0) {
        kept = --m_lastUnkept;
        m_unkeptPages.insert(kept);
        return kept;
    }
    m_livePages.insert(kept);
    return kept;
}

void KeptDirectorCalls::pageFinished(qint64 kept) {
    if (kept < 0)
        m_unkeptPages.erase(kept);
    if (kept <= 0)
        return;
    if (attempt(QStringLiteral("drop the finished page ") + QString::number(kept),
                [&](db::Database& db) {
                    db.execute(QStringLiteral(R"(DELETE FROM "Pages" WHERE "ID" = ?)"), {kept});
                }))
        m_livePages.erase(kept);
}

std::vector<cQueueItem> KeptDirectorCalls::takePagesToResume() {
    std::vector<cQueueItem> pages;
    attempt(QStringLiteral("read the pages of ") + sessionFile(), [&](db::Database& db) {
        eachRowOfThisCopy(db, kPages, m_path, [&](db::Recordset& rows, qint64 kept) {
            if (m_livePages.count(kept) != 0)
                return;
            cQueueItem item{rows["PagerNumber"].toText(), rows["Message"].toText(),
                            rows["Queued"].toDateTime()};
            item.kept = kept;
            pages.push_back(std::move(item));
        });
    });
    for (const cQueueItem& item : pages)
        m_livePages.insert(item.kept);
    return pages;
}

void KeptDirectorCalls::keepCall(const KeptCall& call) {
    attempt(QStringLiteral("keep the call of table ") + call.sectionLetter +
                QString::number(call.table),
            [&](db::Database& db) {
                db.execute(QStringLiteral(R"(INSERT INTO "Calls" ("SessionFile", "Instance",
                                      "SectionLetter", "TableNo", "RoundNo", "CallTime")
                                      VALUES (?, ?, ?, ?, ?, ?))"),
                           {sessionFile(), instance(), call.sectionLetter, call.table, call.round,
                            call.time});
                m_shownCalls.insert(db.lastInsertId());
            });
}

std::vector<KeptCall> KeptDirectorCalls::takeCallsToShow() {
    std::vector<KeptCall> calls;
    attempt(QStringLiteral("read the calls of ") + sessionFile(), [&](db::Database& db) {
        eachRowOfThisCopy(db, kCalls, m_path, [&](db::Recordset& rows, qint64 id) {
            if (m_shownCalls.count(id) != 0)
                return;
            KeptCall call{rows["SectionLetter"].toText(), rows["TableNo"].toInt16(),
                          rows["RoundNo"].toInt16(), rows["CallTime"].toText()};
            m_shownCalls.insert(id);
            calls.push_back(std::move(call));
        });
    });
    return calls;
}

} // namespace tally
