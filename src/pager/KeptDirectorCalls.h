#pragma once

#include "pager/cQueue.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "platform/db/PrivateStoreAside.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace tally {

// One row of the director-call list as it was shown.
struct KeptCall {
    QString sectionLetter;
    int16_t table = 0;
    int16_t round = 0;
    QString time;

    bool operator==(const KeptCall&) const = default;
};

// The director calls of this copy and the pages they raised, kept in "DirectorCalls.db" in the
// data folder (an SQLite file of the program's own, WAL, readable by this user alone), so that a
// kill or a close loses none: a page from the moment it is given to the pager until it is sent
// or given up, a call of the director-call list for as long as its session's list shows it. Both
// are kept for the open session and for this copy (the first copy or the concurrent instance,
// which share the data folder but each read their own tables), and brought back when this copy
// opens that session again. A page that went out just before a kill is sent again then: its end
// was not kept yet.
// The session is told by its identity (SessionKey.h), not by its path: a later session written
// at the same path shows none of the earlier one's calls, and a session copied or moved to
// another folder gets its waiting pages there. A session without an identity (a file with no
// app session) is told by its path.
// The rows of other sessions are pruned when a session's kept calls are first read, once they
// are kOtherSessionsKeptDays old; the open session's are all kept.
// The file is opened at the first use and again after a failure. A failure is logged with the
// store's path and said once in the status bar, and the page or call stays in memory: it is then
// only not kept across an end, and a page is counted among those an end would lose.
class KeptDirectorCalls {
public:
    // How long the rows of a session other than the open one are kept.
    static constexpr int kOtherSessionsKeptDays = 7;
    // What the rows are kept under: the session file's real path, its identity (empty when it
    // has none), and its name as it was opened (an earlier layout's key).
    struct Key {
        QString file;
        QString identity;
        QString opened;

        bool operator==(const Key&) const = default;
    };

    // "<data folder>/DirectorCalls.db", or a store in memory without a data folder of the
    // user's alone (db::PrivateStorePath).
    static QString defaultPath();
    // The store at the default path, chosen once: in memory for the whole run when the data
    // folder is not used as it starts.
    KeptDirectorCalls();
    explicit KeptDirectorCalls(QString path);

    // Keeps the page given to the pager; its number names it to pageFinished (below 0 when it
    // could not be kept). With the key of the station record whose call raised it
    // (IntakeRecord::key), the page kept for that record and pager is the page: 0 when this
    // process holds it already (it is not to be queued again), its number otherwise.
    qint64 keepPage(const cQueueItem& item, const QString& recordKey = {});
    // The page was sent or given up.
    void pageFinished(qint64 kept);
    // The pages this process kept for a later start and has not finished.
    qsizetype pagesWaiting() const {
        return keptInMemory() ? 0 : qsizetype(m_livePages.size());
    }
    // The pages this process could not keep, or kept in memory only, and has not finished: an
    // end loses them.
    qsizetype pagesNotKept() const {
        return qsizetype(m_unkeptPages.size() + (keptInMemory() ? m_livePages.size() : 0));
    }
    // Whether the store is one in memory, which an end loses with what it holds.
    bool keptInMemory() const { return db::KeptInMemory(m_path); }
    // The pages kept for the open session and this copy that this process does not hold yet,
    // oldest first; from now on it holds them.
    std::vector<cQueueItem> takePagesToResume();

    // Keeps a call added to the director-call list of the open session. With the key of the
    // station record that made it (IntakeRecord::key), the call kept for that record is the
    // call. False when this process shows that call already: the list is not to add it again.
    bool keepCall(const KeptCall& call, const QString& recordKey = {});
    // The calls kept for the open session and this copy that this process has not shown yet,
    // oldest first; from now on they count as shown.
    std::vector<KeptCall> takeCallsToShow();

    // Closes the store's file as the program ends, the rows kept: the engine folds its log back
    // into the file and removes the log and its index, which an end that does not unwind this
    // object would leave beside it. A later use opens it again.
    void close();

private:
    db::Database& database();
    // The open session's key; empty while none is open.
    Key sessionKey();
    // Once for each session: its rows of an earlier layout taken over, and the other sessions'
    // old rows pruned. Gives the failure of the sync after that commit.
    std::optional<TmError> prepareFor(db::Database& db, const Key& key);
    // Runs `action` on the store, which gives the failure of the sync after its commit (what it
    // wrote is then used, not confirmed on the disk); a failure is logged with what was
    // attempted. False when the action failed: it left nothing in the store.
    template <typename Action> bool attempt(const QString& what, const Action& action);

    QString m_path; // empty until a data folder is had
    db::Database m_database;
    std::set<qint64> m_livePages;   // kept and not finished, in this process
    std::set<qint64> m_unkeptPages; // not kept and not finished, numbered below 0
    qint64 m_lastUnkept = 0;
    std::set<qint64> m_shownCalls; // kept or shown by this process
    Key m_lastKey;
    std::optional<Key> m_preparedFor;
};

} // namespace tally
