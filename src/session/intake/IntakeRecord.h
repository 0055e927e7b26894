#pragma once

// What the read pass hands a record handler, and what the handler gives back.
//
// A handler stores its record inside the transaction that the read pass holds on the session
// database and never commits, acknowledges or shows anything itself. It returns a RecordOutcome:
// whether the record was stored, failed (with the error; the pass then rolls back) or needed no
// storing, and the actions that must follow the commit: log lines, list rows, pictures, the
// pass's collections. The pass runs them only after the commit, so a record that was rolled
// back shows nothing and adds nothing.
//
//   db::Transaction transaction(OpenSession.SessionDatabase);
//   RecordOutcome outcome = HandleResultRecord(record);
//   if (outcome.disposition == RecordDisposition::Failed) {
//       transaction.rollback();            // then ask, keep queued, or copy to the dead letters
//   } else {
//       transaction.commit();
//       RunAfterCommit(outcome, pass);     // then acknowledge
//   }

#include "link/Bytes.h"
#include "link/WireEncodings.h"
#include "platform/Error.h"
#include "session/SectionKeys.h"
#include "session/intake/ReadPassState.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace tally {

// One record of the base station's queue: its data bytes b1..bn, the protocol they were read
// in, and the table address read from them.
struct IntakeRecord {
    Bytes bytes;
    WireProtocol protocol = WireProtocol::Byte;
    // The section's number on the radio link; 0 for a record too short for an address.
    SectionCode sectionCode;
    // The section that has that number; 0 when none has it.
    SectionId section;
    int16_t table = 0;
    // Stored before a kill or a lost acknowledge: its handler builds the steps it may still owe.
    bool readAgain = false;
    // What names this record of the station's queue in the stores of the program's own: new at
    // its first read, and the same when it is read again (the pending marker keeps it), so that
    // a step done again finds the row it wrote the first time (a director call, its pages).
    QString key;

    int size() const { return int(bytes.size()); }
    // Byte b(position), counted from 1 as the record layouts count; beyond the record the
    // subscript error (9).
    uint8_t b(int position) const;
};

// The record with its table address (packet protocol: 3 bytes or more; byte protocol: 2 or
// more) and the section of its link number (GetSectionIndex).
IntakeRecord ReadIntakeRecord(Bytes bytes, WireProtocol protocol = CurrentWireProtocol());

enum class RecordDisposition {
    Stored,        // stored in the pass's transaction: commit, run the actions, acknowledge
    Failed,        // nothing of it may stay: roll back
    NotForStoring, // nothing to store: run the actions, acknowledge
};

// What shows a deferred step's effect again when a kill came between the record's commit and
// the step: each reads what the record's transaction stored.
enum class ShownAgainBy {
    ResultViewsAtOpen, // the result list, the matrix and the monitor grids, filled at the open
    TablesListsAtOpen, // the tables lists' pictures, read from the stored log states at the open
    FreshPlayState,    // a table's play state starts afresh: its next record reads the table's
                       // current round and board from the Tables row
    AppScoresAtOpen,   // the app's scores, caught up at the open from the upload store's mark;
                       // stays the last
};

// Every rebuild, in the enum's order: what goes through every rebuild (the tests of the next
// open) takes them from here, so that a new one joins it.
inline constexpr std::array kAllShownAgainBy = {
    ShownAgainBy::ResultViewsAtOpen,
    ShownAgainBy::TablesListsAtOpen,
    ShownAgainBy::FreshPlayState,
    ShownAgainBy::AppScoresAtOpen,
};

namespace detail {
constexpr bool listsEveryRebuildInOrder() {
    for (size_t i = 0; i < kAllShownAgainBy.size(); ++i)
        if (kAllShownAgainBy[i] != ShownAgainBy(i))
            return false;
    return kAllShownAgainBy.back() == ShownAgainBy::AppScoresAtOpen;
}
} // namespace detail
static_assert(detail::listsEveryRebuildInOrder(),
              "kAllShownAgainBy lists every ShownAgainBy in order");

// One thing a record causes outside the session database; `what` names it in the error log
// when it fails, and in the pending marker when the record is owed it.
struct DeferredAction {
    // What makes up for the step when a kill comes between the commit and the step.
    enum class AfterKill {
        NextOpen, // the next open shows it again from the stored rows: done once
        Owed,     // nothing shows it again: named in the pending marker until done
        EveryRead // it reads only what the transaction stored: done at every read of the record
    };
    QString what;
    std::function<void(ReadPassState&)> run;
    AfterKill afterKill = AfterKill::NextOpen;
    // For a step of the next open: what shows it again.
    std::optional<ShownAgainBy> shownAgainBy;

    bool owed() const { return afterKill == AfterKill::Owed; }
};

struct RecordOutcome {
    RecordDisposition disposition = RecordDisposition::NotForStoring;
    // The step number of the record's kind, for the error-log line and the dead letter.
    int16_t step = 0;
    // Why the record failed.
    std::optional<TmError> error;
    // The record names a section, table or group the session lacks: no edit of the session makes
    // it storable. Whatever else failed it (the file, a value the scoring program wrote, a row it
    // changed) may be gone at the next try.
    bool neverStorable = false;
    // A failed record of this kind is copied to the dead letters and acknowledged, never kept
    // queued for another pass (log-on and log-off records).
    bool neverKeptQueued = false;
    // What follows the commit, in this order; empty for a failed record.
    std::vector<DeferredAction> afterCommit;
    // What the record collects for the app server. Known before the commit, so that the pass
    // can keep it on the disk before the record is stored; empty for a failed record.
    PassAppItems appItems;

    // A step whose effect is shown again from the stored rows (a list, a picture), by `by`.
    void defer(const QString& what, ShownAgainBy by, std::function<void(ReadPassState&)> run) {
        afterCommit.push_back({what, std::move(run), DeferredAction::AfterKill::NextOpen, by});
    }
    // A step the stored record must not go without: the pending marker names it in the
    // record's transaction until it is done, and a kill before then leaves it to the next read
    // of the same record, which builds the record's steps again and does those still owed.
    void owe(const QString& what, std::function<void(ReadPassState&)> run) {
        afterCommit.push_back(
            {what, std::move(run), DeferredAction::AfterKill::Owed, std::nullopt});
    }
    // A step that tells the pass what the transaction stored, read from the stored rows: done
    // after the commit and again whenever the record is read again after a kill, with nothing
    // to strike off, so that the pass's end work (closing a finished session) is never lost.
    void fromStored(const QString& what, std::function<void(ReadPassState&)> run) {
        afterCommit.push_back(
            {what, std::move(run), DeferredAction::AfterKill::EveryRead, std::nullopt});
    }
    // The names of the owed steps, in order.
    QStringList owedSteps() const;
};

// Raised by a handler's own checks when the record names a section, table or group the session
// lacks (RecordOutcome::neverStorable).
class NeverStorableRecord : public TmError {
public:
    using TmError::TmError;
};

// Runs a handler's body for a record of the kind with that step number: an error it raises
// becomes a Failed outcome that names the procedure and carries no actions.
RecordOutcome HandleRecord(const QString& procedure, int16_t step, bool neverKeptQueued,
                           const std::function<void(RecordOutcome&)>& body);

// The section of the record; a link number that no section has raises the subscript error (9):
// such a record is a failure of its own, never rows under section 0.
SectionId RequireSection(const IntakeRecord& record);

// Called when an owed step has run: `failure` is null when it was done. Answers whether it is
// struck off and the record's other steps run; false leaves it and those after it owed.
using OwedStepDone = std::function<bool(const QString& step, const TmError* failure)>;

// Adds the outcome's app items to the pass, then runs the outcome's actions in order. One that
// fails writes one error-log line naming it and the record's step, and the rest still run: the
// record stays stored. An owed step's failure goes to `done` first; when it answers false, the
// actions end there and no line is written: the caller tells the failure. Answers whether every
// action ran.
bool RunAfterCommit(const RecordOutcome& outcome, ReadPassState& pass,
                    const OwedStepDone& done = {});

// A record met again after a kill: of the outcome's actions, the owed steps named in `owed` and
// those done at every read, in order, each as RunAfterCommit runs it. The record's app items
// were kept on the disk before its commit and are not collected again.
bool RunStepsAgain(const RecordOutcome& outcome, const QStringList& owed, ReadPassState& pass,
                   const OwedStepDone& done);

// Renews the results stamp inside the record's transaction, so that stored results and their
// stamp reach the file together whatever ends the program after the commit. A session whose
// stamp property is missing keeps none: that failure is the stamp's own, and its error-log line
// follows the commit.
void RenewResultsStampWith(RecordOutcome& outcome);

// What a step after the commit collects for the app server: kept on the disk at once, so that
// a kill before the end of the pass still sends it at the next open, and queued at that end.
void CollectAfterCommit(const PassAppItems& items, ReadPassState& pass);

} // namespace tally
