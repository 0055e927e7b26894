#include "pager/KeptDirectorCalls.h"

#include "common/FileHelpers.h"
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
template <typename Take>
void eachRowOfThisCopy(db::Database& db, const QString& table, const Take& take) {
    db::Recordset rows = db.openForwardOnly(
        QStringLiteral("SELECT * FROM \"") + table +
            QStringLiteral(R"(" WHERE "SessionFile" = ? AND "Instance" = ? ORDER BY "ID")"),
        {sessionFile(), instance()});
    for (; !rows.eof(); rows.moveNext())
        take(rows, qint64(rows["ID"].variant().toLongLong()));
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
    if (opened.unreadable)
        WriteErrorLog(ErrorLogText(QStringLiteral("KeptDirectorCalls: ") +
                                       opened.setAsideNotice(m_path) +
                                       QStringLiteral("; the calls and pages it kept are not "
                                                      "brought back"),
                                   *opened.unreadable));
    m_database = std::move(opened.database);
    return m_database;
}

template <typename Action>
bool KeptDirectorCalls::attempt(const QString& what, const Action& action) {
    try {
        action(database());
        return true;
    } catch (const TmError& error) {
        // Opened again at the next use: the condition may have cleared by then.
        m_database = db::Database();
        WriteErrorLog(ErrorLogText(QStringLiteral("KeptDirectorCalls; ") + what +
                                       QStringLiteral("; store=") + m_path,
                                   error));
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
    if (kept != 0)
        m_livePages.insert(kept);
    return kept;
}

void KeptDirectorCalls::pageFinished(qint64 kept) {
    if (kept == 0)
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
        eachRowOfThisCopy(db, kPages, [&](db::Recordset& rows, qint64 kept) {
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
        eachRowOfThisCopy(db, kCalls, [&](db::Recordset& rows, qint64 id) {
            if (m_shownCalls.insert(id).second)
                calls.push_back({rows["SectionLetter"].toText(), rows["TableNo"].toInt16(),
                                 rows["RoundNo"].toInt16(), rows["CallTime"].toText()});
        });
    });
    return calls;
}

} // namespace tally
