#include "session/intake/ReadPass.h"

#include "common/DialogHelpers.h"
#include "common/KeptFilesNotice.h"
#include "common/Log.h"
#include "common/MainWindowStatus.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/DatabaseUtilities.h"
#include "database/PlayerLookup.h"
#include "database/SessionHandle.h"
#include "link/CommandExchange.h"
#include "link/CommandSet.h"
#include "link/WireEncodings.h"
#include "platform/Clock.h"
#include "platform/LongStep.h"
#include "platform/PostedMessages.h"
#include "platform/ProcessState.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"
#include "platform/WindowWait.h"
#include "platform/db/Database.h"
#include "session/LiveSessionState.h"
#include "session/ReadPassServices.h"
#include "session/intake/BiddingPlayRecord.h"
#include "session/intake/DeadLetters.h"
#include "session/intake/DealRecords.h"
#include "session/intake/DirectorCallRecord.h"
#include "session/intake/IntakeNeighbours.h"
#include "session/intake/IntakeRecord.h"
#include "session/intake/LogOnOffRecord.h"
#include "session/intake/PendingRecord.h"
#include "session/intake/PlayerNumberRecord.h"
#include "session/intake/ReadPassState.h"
#include "session/intake/RecordHandlers.h"
#include "session/intake/RecordKind.h"
#include "session/intake/RecordSubject.h"
#include "session/intake/RefusalJudge.h"
#include "session/intake/ResultRecord.h"
#include "session/intake/ScoreErasure.h"
#include "session/intake/SessionStatus.h"

#include <QApplication>
#include <QLabel>

namespace tally {

namespace {

constexpr int kBufferOverload = 12;
constexpr int kCorruptData = 17;
constexpr int kFirstRecordCode = 65;
// The base station answers the read request with 8 to 64 (other than 12 and 17) without
// saying why; so many of them in a row end the pass like a failed exchange.
constexpr int kMaxUnexplainedAnswers = 20;
// While a pass reads, a statement does not wait for another program's write lock: the pass ends
// at once with the records at the base station and the next tick tries again. Any wait for it
// is spent asleep on the window's thread, in the engine's short sleeps, and on a loaded machine
// each of them wakes late: a wait of 25 ms held the window 30 to 40 ms at every tick while
// another program wrote.
constexpr int kPassLockWaitMs = 0;
// A refusal is first weighed against a probe of this many bytes of new pages: more than any
// record's transaction writes with its indexes and marker, so that a disk with room left for the
// probe has room for the record.
constexpr qint64 kWriteProbeBytes = 256 * 1024;
// A lock is another program's work under way: the director hears of it only once it has held
// back the records so long.
constexpr qint64 kLockToldAfterMs = 30000;

// The lines of the question about a refused record: what failed, what Yes and No do, and which
// record it is ("This data package: %1.").
constexpr int kReadFailedText = 2760;
constexpr int kRetryText = 2761;
constexpr int kSetAsideText = 2762;
constexpr int kThisRecordText = 2763;
// The notice of a record set aside ("... was set aside: %1.") and where its copy is kept ("Its
// copy is dead letter %1 in %2."); many such notices make one list under its heading ("... in
// %1:"), a line each ("%1: dead letter %2").
constexpr int kSetAsideNoticeText = 2764;
constexpr int kKeptCopyText = 2765;
constexpr int kSetAsideListText = 2766;
constexpr int kSetAsideLineText = 2767;

constexpr int kStatusPanel = 2;
constexpr int kMessagePanel = 3;
constexpr int kUploadPanel = 5;
// Between records the windows take their events (input, layout, painting) at most this often:
// a list or grid laid out and painted again after every record costs more than the record.
constexpr qint64 kEventsIntervalMs = 50;

QString procedure() {
    return QStringLiteral("ReadServerData");
}

TmError asError(const std::exception& error) {
    if (const auto* known = dynamic_cast<const TmError*>(&error))
        return *known;
    return TmError(ErrorNumber::InvalidArgument, QString::fromLocal8Bit(error.what()));
}

enum class Flow { Continue, EndPass, EndWithoutEndWork };

// The record failed outside its handler: its transaction could not begin or commit.
void refuse(RecordOutcome& outcome, const TmError& error) {
    outcome.disposition = RecordDisposition::Failed;
    outcome.error = error.at(procedure(), outcome.step);
    outcome.afterCommit.clear();
    outcome.appItems = {};
}

// What the question about a refused record is about: that record, whatever its question says.
QString questionSubject(const Bytes& bytes) {
    return QStringLiteral("refused record ") +
           QString::fromLatin1(
               QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
                   .toHex(' '));
}

// The question of the failure handling, about one record: the same text for every record, and a
// line that names the record, so that two questions standing at once are told apart.
QString questionText(const QString& subject) {
    return GetText(kReadFailedText) + QStringLiteral("\r\r") + GetText(kRetryText) + u'\r' +
           GetText(kSetAsideText) + QStringLiteral("\r\r") + GetText(kThisRecordText).arg(subject);
}

// The record was stored or set aside, or is no longer at the head of the queue: its question,
// still open, no longer holds.
void withdrawQuestions(const std::vector<Bytes>& records) {
    for (const Bytes& bytes : records)
        PostedMessages::current().withdraw(questionSubject(bytes));
}

// The record was stored or set aside: what the director was asked about it is over.
void settle(const Bytes& bytes) {
    if (RunningSession.Refusals.settled(bytes))
        withdrawQuestions({bytes});
}

// Whether the record's transaction writes the pending marker: it stored something, or the
// record is owed steps or items that must not be repeated or lost across a kill.
bool marksPending(const RecordOutcome& outcome) {
    return outcome.disposition == RecordDisposition::Stored || !outcome.appItems.isEmpty() ||
           !outcome.owedSteps().isEmpty();
}

class ReadPass {
public:
    ReadPass()
        : m_pending(OpenSession.SessionDatabase), m_sessionFile(OpenSession.SessionDatabase) {}

    // Runs the pass; false when it ended without the end-of-pass work (database lost).
    bool run();
    const ReadPassState& state() const { return m_state; }
    // The pass ended at its step's bound with records still queued.
    bool leftQueued() const { return m_leftQueued; }
    // A record stored is still owed steps: it is read again before anything follows from it.
    bool stepsOwed() const { return m_pending.isSet() && !m_pending.owed().isEmpty(); }

private:
    Flow handleReply(const CommandReply& reply);
    Flow handleRecord(const Bytes& bytes);
    Flow store(const IntakeRecord& record, RecordKind kind, RecordHandler handler);
    Flow stepsAgain(const Bytes& bytes);
    Flow onTheDisk();
    OwedStepDone owedStepRan();
    bool clearUnclearedMarker();
    Flow markerFailed(const TmError& error);
    static RefusalJudge judge();
    Flow failed(const IntakeRecord& record, RecordKind kind, const RecordOutcome& outcome);
    void logFailure(const RecordOutcome& outcome) const;
    Flow sessionFileFailed(const TmError& error);
    // `told`: the record is set aside unasked, and the director is told what it was.
    Flow toDeadLetters(const IntakeRecord& record, const RecordOutcome& outcome,
                       const QString& told = {});
    // `dropped` runs once the base station said it dropped the record.
    Flow acknowledge(bool pending, const std::function<void()>& dropped = {});
    Flow failedExchange(const CommandReply& reply);
    void lostDatabase();
    void showBufferOverload(int code);
    void endOfPassWork();
    void appUpload();

    ReadPassState m_state;
    PendingRecord m_pending;
    SessionFileCheck m_sessionFile;
    int16_t m_step = 0;
    int m_unexplained = 0;
    // A record was stored: the lookup of names it may have owed is tried again at the end.
    bool m_stored = false;
    // The failure of the session file that stopped a record's owed steps.
    std::optional<TmError> m_stepFailure;
    bool m_leftQueued = false;
};

bool ReadPass::run() {
    if (!clearUnclearedMarker())
        return true;
    QDateTime lastEvents = Clock::current().now();
    const qint64 startedMs = Clock::current().steadyMs();
    for (;;) {
        if (!m_sessionFile.readable()) {
            lostDatabase();
            return false;
        }
        const CommandReply reply = ExecuteServerCommand({CommandCode::ReadData});
        const Flow flow = handleReply(reply);
        if (flow == Flow::EndWithoutEndWork)
            return false;
        if (flow == Flow::EndPass)
            break;
        // The program is to close once the pass ends: the records still queued wait at the base
        // station for the next start.
        if (LongStep::closeWaiting())
            break;
        // The rest waits for the next pass, after the main loop has had its events.
        if (Clock::current().steadyMs() - startedMs >= kReadStepMs) {
            m_leftQueued = true;
            break;
        }
        const QDateTime now = Clock::current().now();
        if (lastEvents.msecsTo(now) >= kEventsIntervalMs || now < lastEvents) {
            // Painting and the timers, not input: a click taken here would open its dialog
            // inside the pass, and the dialog's own loop would hold the reading until it
            // closed. Input waits the moment until the pass ends.
            WindowWait::yieldOnce(WaitKind::ReadPass);
            lastEvents = now;
        }
    }
    endOfPassWork();
    return true;
}

Flow ReadPass::handleReply(const CommandReply& reply) {
    const int code = reply.responseCode;
    if (reply.failed() || code < ResponseCode::Done)
        return failedExchange(reply);
    if (code == kCorruptData) {
        int16_t idle = 2;
        SetServerReadStatus(idle);
        WriteProgramLog(GetText(716));
        RunningSession.ResumeRetrievalAfterReconnect = true;
        Notice(GetText(1064), PromptIcon::Critical);
        return Flow::EndPass;
    }
    if (code == kBufferOverload) {
        m_unexplained = 0;
        showBufferOverload(code);
        return acknowledge(false);
    }
    if (code == ResponseCode::Done) {
        RunningSession.Refusals.fileConditionCleared();
        // No record is at the head: no question about one holds.
        withdrawQuestions(RunningSession.Refusals.headIs({}));
        return Flow::EndPass;
    }
    if (code < kFirstRecordCode) {
        if (++m_unexplained < kMaxUnexplainedAnswers)
            return Flow::Continue;
        int16_t idle = 2;
        SetServerReadStatus(idle);
        WriteProgramLog(GetText(715) + QStringLiteral(" (%1;False): %2 answers in a row without "
                                                      "a record or an empty queue")
                                           .arg(code)
                                           .arg(kMaxUnexplainedAnswers));
        RunningSession.ResumeRetrievalAfterReconnect = true;
        return Flow::EndPass;
    }
    m_unexplained = 0;
    return handleRecord(reply.data);
}

Flow ReadPass::handleRecord(const Bytes& bytes) {
    // A record refused before and no longer at the head was dropped by the base station.
    withdrawQuestions(RunningSession.Refusals.headIs(bytes));
    if (m_pending.matches(bytes)) {
        // Stored (or copied to the dead letters) before, its acknowledge lost: only the
        // acknowledge is still due, and the steps the record is still owed. Its commit may
        // not have reached the disk when the pass that stored it ended.
        if (const Flow flow = onTheDisk(); flow != Flow::Continue)
            return flow;
        if (const std::optional<qint64> kept = m_pending.keptItems())
            AppItemForwarder::current().confirmCollected(*kept);
        if (const Flow flow = stepsAgain(bytes); flow != Flow::Continue)
            return flow;
        return acknowledge(true);
    }
    if (m_pending.isSet()) {
        // The head is another record: the base station did drop the pending one.
        try {
            m_pending.clear();
        } catch (const TmError& error) {
            return markerFailed(error);
        }
    }
    if (bytes.size() == 1 && bytes[0] == 255) {
        showBufferOverload(kFirstRecordCode);
        return acknowledge(false);
    }
    IntakeRecord record = ReadIntakeRecord(bytes);
    record.key = PendingRecord::newRecordKey();
    const RecordKind kind = RecognizeRecord(bytes, record.protocol);
    if (const std::optional<int16_t> step = StepOf(kind))
        m_step = *step;
    if (const RecordHandler handler = HandlerOf(kind))
        return store(record, kind, handler);
    return acknowledge(false);
}

Flow ReadPass::store(const IntakeRecord& record, RecordKind kind, RecordHandler handler) {
    RecordOutcome outcome;
    std::optional<qint64> kept;
    {
        // The commit's wait for the disk is taken after it, away from the window's thread.
        const db::UnsyncedCommits syncedApart(OpenSession.SessionDatabase);
        std::optional<db::Transaction> transaction;
        try {
            // Another program's write lock is met here first.
            transaction.emplace(OpenSession.SessionDatabase);
        } catch (const TmError& error) {
            refuse(outcome, error);
            return failed(record, kind, outcome);
        }
        outcome = handler(record);
        if (outcome.disposition != RecordDisposition::Failed) {
            // On the disk before the record is: a kill after the commit leaves the items for
            // the next open to send. The marker written with the record names them: after a
            // kill before the commit, the next open finds them unnamed and drops them, and the
            // record, still queued in the base station, brings its items again.
            if (!outcome.appItems.isEmpty())
                kept = AppItemForwarder::current().keepCollected(
                    outcome.appItems, AppItemForwarder::RecordCommit::Awaited);
            try {
                // A record with items for the app or steps it is owed is marked too, though it
                // stores nothing (a director call): given again after a lost acknowledge or a
                // kill, it gets only the steps still owed and its acknowledge, and the items
                // taken of it the first time stay its only ones.
                if (marksPending(outcome))
                    m_pending.set(record.bytes, outcome.owedSteps(), kept, record.key);
                transaction->commit();
            } catch (const TmError& error) {
                m_pending.reload();
                refuse(outcome, error);
            }
        }
    }
    if (outcome.disposition == RecordDisposition::Failed) {
        if (kept)
            AppItemForwarder::current().dropCollected(*kept);
        return failed(record, kind, outcome);
    }
    // Not durable yet: the record is left as a kill would leave it here, for its next read.
    if (const Flow flow = onTheDisk(); flow != Flow::Continue)
        return flow;
    RunningSession.Refusals.fileConditionCleared();
    m_stored = true;
    settle(record.bytes);
    if (kept) {
        // Before the marker moves on to another record.
        AppItemForwarder::current().confirmCollected(*kept);
        m_state.KeptAppItems << *kept;
    }
    if (!RunAfterCommit(outcome, m_state, owedStepRan()))
        return sessionFileFailed(*m_stepFailure);
    return acknowledge(marksPending(outcome));
}

// A record is acknowledged only once its commit is on the disk. The wait for the disk, which
// takes long on a loaded one, is a wait of the pass: the window paints meanwhile.
Flow ReadPass::onTheDisk() {
    try {
        WindowWait::runElsewhere(WaitKind::ReadPass, db::DiskSync(OpenSession.SessionDatabase));
    } catch (const TmError& error) {
        return sessionFileFailed(error);
    }
    return Flow::Continue;
}

Flow ReadPass::stepsAgain(const Bytes& bytes) {
    IntakeRecord record = ReadIntakeRecord(bytes);
    record.readAgain = true;
    record.key = m_pending.recordKey();
    const RecordKind kind = RecognizeRecord(bytes, record.protocol);
    if (const std::optional<int16_t> step = StepOf(kind))
        m_step = *step;
    const RecordHandler handler = HandlerOf(kind);
    if (!handler)
        return Flow::Continue;
    // The handler builds the record's steps again from the record and the stored rows; what it
    // would store is stored already, and is rolled back.
    RecordOutcome outcome;
    try {
        db::Transaction transaction(OpenSession.SessionDatabase);
        outcome = handler(record);
        transaction.rollback();
    } catch (const TmError& error) {
        refuse(outcome, error);
    }
    if (outcome.disposition == RecordDisposition::Failed) {
        // The record stays at the base station with its steps owed until the file takes it
        // again; a record given up before fails again here, and is only acknowledged.
        if (const std::optional<TmError> fileError = judge().fileRefusal(outcome))
            return sessionFileFailed(fileError->at(procedure(), outcome.step));
        if (!m_pending.owed().isEmpty())
            WriteErrorLog(ErrorLogText(procedure() +
                                           QStringLiteral(": the steps owed after a stored "
                                                          "record (") +
                                           m_pending.owed().join(QStringLiteral(", ")) + u')',
                                       *outcome.error, m_step));
        return Flow::Continue;
    }
    const QStringList owed = m_pending.owed();
    // The file must take the strike-offs before a step runs: a step done and not struck off is
    // done again at the next read.
    try {
        m_pending.writeAgain();
    } catch (const TmError& error) {
        // Every strike-off would meet it: a condition of the file, whatever its number.
        return sessionFileFailed(error);
    }
    if (!RunStepsAgain(outcome, owed, m_state, owedStepRan()))
        return sessionFileFailed(*m_stepFailure);
    RunningSession.Refusals.fileConditionCleared();
    return Flow::Continue;
}

// An owed step that failed is struck off only when the session file takes the strike-off: then
// the failure was the step's own, and it goes with its error-log line. A file that cannot take
// it (full, locked, failing) failed the step too: the step stays owed with those after it, and
// the record unacknowledged, so that its next read does them.
OwedStepDone ReadPass::owedStepRan() {
    return [this](const QString& step, const TmError* failure) {
        try {
            m_pending.done(step);
        } catch (const TmError& error) {
            if (failure) {
                m_stepFailure = error;
                return false;
            }
            // Done again if the record is read again after a kill.
            WriteErrorLog(ErrorLogText(procedure() + QStringLiteral(": ") + step, error, m_step));
        }
        return true;
    };
}

// A marker left set after its record's acknowledge is cleared before anything is read: an
// identical record behind it would be taken for it and dropped. Until it is cleared, nothing
// is read.
bool ReadPass::clearUnclearedMarker() {
    Bytes& uncleared = RunningSession.UnclearedMarker;
    if (uncleared.empty())
        return true;
    if (m_pending.matches(uncleared)) {
        try {
            m_pending.clear();
        } catch (const TmError& error) {
            markerFailed(error);
            return false;
        }
    }
    uncleared.clear();
    return true;
}

// The marker is the session file's alone: whatever failed it is the file's.
Flow ReadPass::markerFailed(const TmError& error) {
    return sessionFileFailed(error);
}

RefusalJudge ReadPass::judge() {
    return RefusalJudge([] { OpenSession.SessionDatabase.proveWritable(kWriteProbeBytes); },
                        !NobodyToAnswer());
}

// The failure handling every kind shares, for a refusal that is not the file's condition. A
// record that can never be stored is set aside at once, the director told what it was; any other
// is put to the director, and only the director's No sets it aside: until then it stays first in
// the queue and the pass ends. Its error-log line and beep come once while its question stands.
Flow ReadPass::failed(const IntakeRecord& record, RecordKind kind, const RecordOutcome& outcome) {
    RefusalLedger& ledger = RunningSession.Refusals;
    const RefusalDecision decision = judge().judge(outcome, ledger.standing(record.bytes));
    if (decision.action == RefusalAction::WaitForFile)
        return sessionFileFailed(decision.fileError->at(procedure(), outcome.step));
    if (!IsSessionDatabaseReadable(OpenSession.SessionDatabase)) {
        lostDatabase();
        return Flow::EndWithoutEndWork;
    }
    const QString subject = RecordSubject(record, kind);
    switch (decision.action) {
    case RefusalAction::WaitForFile:
    case RefusalAction::WaitForAnswer:
        break;
    case RefusalAction::SetAsideUnasked:
        logFailure(outcome);
        return toDeadLetters(record, outcome, subject);
    case RefusalAction::SetAside:
        return toDeadLetters(record, outcome);
    case RefusalAction::TellUnanswered:
        logFailure(outcome);
        ledger.unanswered(record.bytes);
        WriteUnseenLines(QStringLiteral("The session file refused a data package (") + subject +
                         QStringLiteral(": ") + outcome.error->description() +
                         QStringLiteral("); it stays in the base station, and the records behind "
                                        "it wait, until the question can be answered at a "
                                        "display."));
        break;
    case RefusalAction::Ask:
        logFailure(outcome);
        ledger.asked(record.bytes);
        // The pass does not wait for the answer: until a No comes the record is retried.
        PostedMessages::current().postAbout(
            questionSubject(record.bytes),
            // Yes keeps the record: nothing that answers in the director's place gives it up.
            {questionText(subject), QString(), PromptButtons::YesNo, PromptIcon::Critical, 1, 1},
            [bytes = record.bytes](PromptResult answer) {
                RunningSession.Refusals.answered(bytes, answer != PromptResult::No);
            });
        // Answered at once (a service that stands in for the director).
        if (ledger.standing(record.bytes) == RefusalLedger::Standing::Declined)
            return toDeadLetters(record, outcome);
        break;
    }
    // Retried by the next pass: the record stays first in the queue.
    SetStatusPanelText(kMessagePanel, GetText(2475));
    return Flow::EndPass;
}

void ReadPass::logFailure(const RecordOutcome& outcome) const {
    QApplication::beep();
    WriteErrorLog(QStringLiteral("ETID=%1; ErrNr=%2; ErrDesc=%3")
                      .arg(outcome.step)
                      .arg(outcome.error->number())
                      .arg(outcome.error->description()));
}

// The record stays at the head of the base station's queue, unacknowledged and not counted
// against it: the pass reads nothing after it, and the next pass after the condition clears
// stores it and those behind it, in their order.
Flow ReadPass::sessionFileFailed(const TmError& error) {
    RefusalLedger& ledger = RunningSession.Refusals;
    if (ledger.lockTooYoung(error.number() == ErrorNumber::Locked, Clock::current().now(),
                            kLockToldAfterMs))
        return Flow::EndPass;
    const QString path = OpenSession.SessionDatabase.name();
    // A file or a volume that takes no writes is said in the program's own words for it.
    const QString why =
        error.number() == ErrorNumber::ReadOnly ? GetText(1059) : error.description();
    const QString text = GetText(2750).arg(path, why, QString::number(error.number()));
    SetStatusPanelText(kMessagePanel, GetText(2475));
    if (!ledger.tellFileCondition(text))
        return Flow::EndPass;
    QApplication::beep();
    WriteErrorLog(
        ErrorLogText(procedure() + QStringLiteral(": the session file ") + path, error, m_step));
    Notice(text, PromptIcon::Critical);
    return Flow::EndPass;
}

Flow ReadPass::toDeadLetters(const IntakeRecord& record, const RecordOutcome& outcome,
                             const QString& told) {
    const QString path = DeadLetterStore::defaultPath();
    std::optional<DeadLetterStore> store;
    DeadLetterStore::Kept letter;
    try {
        store.emplace(DeadLetterStore::open(path));
        letter = store->keep(DeadLetterFor(record, outcome));
    } catch (const std::exception& error) {
        // Without its copy the record must stay queued.
        WriteErrorLog(ErrorLogText(procedure() + QStringLiteral(": dead letter"), asError(error),
                                   outcome.step));
        SetStatusPanelText(kMessagePanel, GetText(2475));
        // After the pass's own text, which it explains: the log may be where the copies fail.
        NoteKeptFilesFailing(KeptFiles::DeadLetters, path, asError(error).description());
        return Flow::EndPass;
    }
    if (letter.unconfirmed) {
        // The copy is in the file: the next attempt finds it and confirms it, and adds none.
        WriteErrorLog(
            ErrorLogText(procedure() + QStringLiteral(": dead letter %1 in %2 is written but not "
                                                      "confirmed on the disk; the record stays "
                                                      "queued until it is")
                                           .arg(letter.id)
                                           .arg(path),
                         *letter.unconfirmed, outcome.step));
        SetStatusPanelText(kMessagePanel, GetText(2475));
        NoteKeptFilesUnconfirmed(KeptFiles::DeadLetters, path, letter.unconfirmed->description());
        return Flow::EndPass;
    }
    NoteKeptFilesWritten(KeptFiles::DeadLetters);
    // Where the director finds what the station no longer holds.
    WriteErrorLog(
        procedure() +
        QStringLiteral(": a record that could not be stored was given up; its copy "
                       "is dead letter %1 in %2")
            .arg(letter.id)
            .arg(path) +
        (letter.foundAgain ? QStringLiteral(", written by an earlier attempt") : QString()));
    if (!told.isEmpty()) {
        // Many such records make one list on a display, a line each, never a box each.
        const QString what = told + QStringLiteral(" (") + outcome.error->description() + u')';
        const QString id = QString::number(letter.id);
        PostedMessages::current().postLine(
            GetText(kSetAsideListText).arg(path), GetText(kSetAsideLineText).arg(what, id),
            {GetText(kSetAsideNoticeText).arg(what) + u'\r' + GetText(kKeptCopyText).arg(id, path),
             QString(), PromptButtons::Ok, PromptIcon::Exclamation});
    }
    settle(record.bytes);
    bool pending = false;
    try {
        db::Transaction transaction(OpenSession.SessionDatabase);
        m_pending.set(record.bytes);
        transaction.commit();
        pending = true;
    } catch (const TmError& error) {
        // The copy is kept: acknowledging is right; a lost acknowledge finds the copy again.
        m_pending.reload();
        WriteErrorLog(ErrorLogText(procedure(), error, outcome.step));
    }
    return acknowledge(pending, [&store, id = letter.id] {
        try {
            store->acknowledged(id);
        } catch (const TmError& error) {
            // A later record of the same bytes would pass for this one's copy.
            WriteErrorLog(ErrorLogText(
                procedure() + QStringLiteral(": the acknowledge of dead letter %1").arg(id),
                error));
        }
    });
}

Flow ReadPass::acknowledge(bool pending, const std::function<void()>& dropped) {
    const CommandReply reply = AcknowledgeDataCommand();
    if (reply.outcomeUnknown) {
        // The next read shows whether the base station dropped the record: it is still at the
        // head (the pending marker matches) or it is gone.
        return Flow::Continue;
    }
    if (reply.failed() || reply.responseCode != ResponseCode::Done)
        return failedExchange(reply);
    if (dropped)
        dropped();
    if (pending) {
        try {
            m_pending.clear();
        } catch (const TmError& error) {
            RunningSession.UnclearedMarker = m_pending.bytes();
            return markerFailed(error);
        }
    }
    return Flow::Continue;
}

Flow ReadPass::failedExchange(const CommandReply& reply) {
    int16_t idle = 2;
    SetServerReadStatus(idle);
    WriteProgramLog(
        GetText(715) +
        QStringLiteral(" (%1;%2)").arg(reply.responseCode).arg(BoolText(reply.failed())));
    RunningSession.ResumeRetrievalAfterReconnect = true;
    return Flow::EndPass;
}

void ReadPass::lostDatabase() {
    int16_t idle = 2;
    SetServerReadStatus(idle);
    const QString text =
        GetText(1065) + u' ' + OpenSession.SessionDatabase.name() + u' ' + GetText(1066);
    // The main loop switches reading on again at its next tick: each pass it lasts would say it.
    if (!RunningSession.Refusals.tellFileCondition(text))
        return;
    WriteProgramLog(GetText(721));
    Notice(text, PromptIcon::Critical);
}

void ReadPass::showBufferOverload(int code) {
    Notice(QStringLiteral("Buffer overload! Re-read all data from each table to collect any "
                          "missing data.\rResult byte: %1")
               .arg(code),
           PromptIcon::Critical);
}

// Each step of the end-of-pass work stands alone: one that fails writes its error-log line and
// the rest still run.
void endStep(const QString& what, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& error) {
        WriteErrorLog(ErrorLogText(procedure() + QStringLiteral(": ") + what, asError(error)));
    }
}

void ReadPass::endOfPassWork() {
    ReadPassViews& views = ReadPassViews::current();
    if (m_state.ResultsChanged)
        endStep(QStringLiteral("monitor grids"), [&] { views.updateMonitorGrids(); });
    if (!m_state.PassChangedBoards.isEmpty())
        endStep(QStringLiteral("suspicious contracts"), [&] {
            if (!GetSuspiciousContractsAutocheck())
                return;
            for (const int16_t board : m_state.PassChangedBoards)
                views.checkSuspiciousContracts(board);
            views.refreshResultDisplays();
        });
    if (m_stored)
        endStep(QStringLiteral("player names"), [this] {
            try {
                if (FollowOwedPlayerNames(m_state))
                    m_state.PlayerNamesChanged = true;
            } catch (const PlayerLookupError&) {
                // Told once when a number met it; the names wait for a later pass.
            }
        });
    if (m_state.PlayerNamesChanged)
        endStep(QStringLiteral("players grid"), [&] { views.refreshPlayerNamesView(); });
    if (m_state.AppUploadDue)
        endStep(QStringLiteral("app upload"), [this] { appUpload(); });
}

void ReadPass::appUpload() {
    SetStatusPanelText(kUploadPanel, GetText(771) + QStringLiteral("..."));
    AppItemForwarder& forwarder = AppItemForwarder::current();
    forwarder.queuePassItems(m_state.AppItems, m_state.KeptAppItems);
    forwarder.initiateProcess(false);
    SetStatusPanelText(kUploadPanel, QString());
}

} // namespace

bool ReadServerData(bool& SessionFinished) {
    HandRecordServices::current().prepare();
    const db::LockWait::Limit noWaits(OpenSession.SessionDatabase, kPassLockWaitMs);
    ReadPass pass;
    pass.run();
    if (pass.state().PagerMessagesQueued)
        PagerMessages::current().startSending();
    // The end of the session stays owed (OweSessionEnd) for the pass that reads the queue empty.
    if (pass.leftQueued())
        return true;
    if (pass.state().SessionFinished)
        SessionFinished = *pass.state().SessionFinished;
    else if (!pass.stepsOwed() && IsSessionEndOwed())
        // The last log-off's pass ended before the main loop heard it. While a stored record is
        // still owed steps (its log line), the end waits until it is read again and they are
        // done: the program would close without them.
        SessionFinished = true;
    return false;
}

void SetServerReadStatus(int16_t& status) {
    if (status != 1 && status != 2)
        return;
    const bool reading = status == 1;
    RunningSession.DataRetrievalActive = reading;
    const int text = reading ? 2425 : 2424;
    SetStatusPanelText(kStatusPanel, GetText(text));
    if (StatusPanelBar* bar = StatusWidgets::current().statusBar())
        if (QLabel* panel = bar->panel(kStatusPanel))
            panel->setProperty("tag", text);
    if (!reading)
        SetStatusPanelText(kMessagePanel, QString());
}

} // namespace tally
