/*
 * Turns the raw bytes of a queue record into an IntakeRecord, runs a handler body over it and
 * carries out what the body left for after the commit. HandleRecord turns exceptions into a Failed
 * outcome, so the caller decides on commit or rollback from the disposition alone. After a commit,
 * RunAfterCommit runs the collected steps, or RunStepsAgain a part of them when the record is met
 * again; both go through runAction, which keeps one failing step from stopping the rest unless the
 * callback says so.
 */
#include "session/intake/IntakeRecord.h"

#include "common/Log.h"
#include "session/ResultsStamp.h"
#include "session/SectionTable.h"

namespace tally {

namespace {

// Keeps the error number of a TmError; another exception gets InvalidArgument and its own text.
// The copy is a plain TmError, so a derived type such as NeverStorableRecord can't be recognised
// from it.
TmError asTmError(const std::exception& error) {
    if (const auto* known = dynamic_cast<const TmError*>(&error))
        return *known;
    return TmError(ErrorNumber::InvalidArgument, QString::fromLocal8Bit(error.what()));
}

// Whether the steps after it still run.
bool runAction(const DeferredAction& action, const RecordOutcome& outcome, ReadPassState& pass,
               const OwedStepDone& done) {
    std::optional<TmError> failure;
    try {
        action.run(pass);
    } catch (const std::exception& error) {
        failure = asTmError(error);
    }
    // Without a callback an owed step is treated like the others: its failure is logged and the
    // run goes on.
    if (action.owed() && done && !done(action.what, failure ? &*failure : nullptr))
        return false;
    if (failure)
        WriteErrorLog(ErrorLogText(QStringLiteral("After storing a record: ") + action.what,
                                   *failure, outcome.step));
    return true;
}

} // namespace

// RunStepsAgain matches these names by text, so a handler must name a step the same each time it
// builds it.
QStringList RecordOutcome::owedSteps() const {
    QStringList steps;
    for (const DeferredAction& action : afterCommit)
        if (action.owed())
            steps << action.what;
    return steps;
}

uint8_t IntakeRecord::b(int position) const {
    // For a 2-byte record, b(2) reads bytes[1] and b(3) raises.
    if (position < 1 || position > size())
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range: byte %1 of a record of %2 bytes")
                          .arg(position)
                          .arg(size()));
    return bytes[size_t(position - 1)];
}

IntakeRecord ReadIntakeRecord(Bytes bytes, WireProtocol protocol) {
    IntakeRecord record;
    record.bytes = std::move(bytes);
    record.protocol = protocol;
    const int addressSize = protocol == WireProtocol::Packet ? 3 : 2;
    // A shorter record is not decoded and keeps the default section, which RequireSection rejects.
    if (record.size() >= addressSize) {
        const TableAddress address = DecodeTableAddress(record.bytes, protocol);
        record.sectionCode = SectionCode(int16_t(address.sectionCode));
        record.table = int16_t(address.table);
        record.section = GetSectionIndex(record.sectionCode);
    }
    return record;
}

RecordOutcome HandleRecord(const QString& procedure, int16_t step, bool neverKeptQueued,
                           const std::function<void(RecordOutcome&)>& body) {
    RecordOutcome outcome;
    outcome.step = step;
    outcome.neverKeptQueued = neverKeptQueued;
    try {
        body(outcome);
    } catch (const std::exception& error) {
        // The body may have set Stored and added steps before it raised, so these are overwritten
        // here.
        outcome.disposition = RecordDisposition::Failed;
        outcome.error = asTmError(error).at(procedure, step);
        // Tests the caught exception, because the copy in outcome.error has lost its derived type.
        outcome.neverStorable = dynamic_cast<const NeverStorableRecord*>(&error) != nullptr;
        outcome.afterCommit.clear();
        outcome.appItems = {};
    }
    return outcome;
}

SectionId RequireSection(const IntakeRecord& record) {
    if (record.section == SectionId())
        throw NeverStorableRecord(ErrorNumber::SubscriptOutOfRange,
                                  QStringLiteral("No section has the link number %1 (table %2)")
                                      .arg(record.sectionCode.value)
                                      .arg(record.table));
    return record.section;
}

bool RunAfterCommit(const RecordOutcome& outcome, ReadPassState& pass, const OwedStepDone& done) {
    // First: an action may ask whether the pass has anything for the app server.
    if (!outcome.appItems.isEmpty()) {
        pass.AppItems.append(outcome.appItems);
        pass.AppUploadDue = true;
    }
    for (const DeferredAction& action : outcome.afterCommit)
        if (!runAction(action, outcome, pass, done))
            return false;
    return true;
}

bool RunStepsAgain(const RecordOutcome& outcome, const QStringList& owed, ReadPassState& pass,
                   const OwedStepDone& done) {
    for (const DeferredAction& action : outcome.afterCommit) {
        // With "program log" and "player command" built but only the latter in `owed`, just that
        // one runs; steps of the next open are skipped.
        const bool again = action.afterKill == DeferredAction::AfterKill::EveryRead ||
                           (action.owed() && owed.contains(action.what));
        if (again && !runAction(action, outcome, pass, done))
            return false;
    }
    return true;
}

void RenewResultsStampWith(RecordOutcome& outcome) {
    try {
        UpdateResultsStamp();
    } catch (const TmError& error) {
        if (error.number() != ErrorNumber::ItemNotFound)
            throw;
        // Raised again inside the step, so that runAction reports it without failing the record;
        // other errors leave at once.
        outcome.owe(QStringLiteral("results stamp"), [error](ReadPassState&) { throw error; });
    }
}

void CollectAfterCommit(const PassAppItems& items, ReadPassState& pass) {
    if (items.isEmpty())
        return;
    // Without a key the items still join the pass below.
    if (const std::optional<qint64> kept =
            AppItemForwarder::current().keepCollected(items, AppItemForwarder::RecordCommit::Done))
        pass.KeptAppItems << *kept;
    pass.AppItems.append(items);
    pass.AppUploadDue = true;
}

} // namespace tally
