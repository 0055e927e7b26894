#pragma once

#include "platform/Error.h"
#include "session/RefusalLedger.h"

#include <functional>
#include <optional>

namespace tally {

struct RecordOutcome;

// What the read pass does with a record its handler or the session file refused.
enum class RefusalAction {
    // The session file takes no write of its own (full, read-only, an I/O error, another
    // program's lock): the record waits at the base station; the file's condition is told.
    WaitForFile,
    // The record can never be stored, whatever the file: it names a section, table or group the
    // session lacks, or it is a log-on or log-off, which is never kept. It is set aside without
    // a question, whose Yes could retry nothing; the director is told what.
    SetAsideUnasked,
    // The file takes writes and refused this record: the director decides. The error-log line,
    // the beep and the question about this record.
    Ask,
    // Its question stands, or nobody can answer it and that was said: the record waits at the
    // base station, nothing is told again.
    WaitForAnswer,
    // Nobody can answer a question (no display): the record waits at the base station until
    // somebody can, said once.
    TellUnanswered,
    // The director answered No: set aside.
    SetAside,
};

struct RefusalDecision {
    RefusalAction action = RefusalAction::Ask;
    // For WaitForFile: what the file refused.
    std::optional<TmError> fileError;
};

// The one place that decides what becomes of a refused record: from what its handler found, what
// a write probe of the session file finds, and where the record stands with the director. Only
// the director's No gives up a record the file could take; nothing else counts as proof that it
// never will, neither records of its kind stored before it nor the number of its deliveries, nor
// the kind of error: a handler's read of an empty or odd value the scoring program wrote fails
// as the file's engine does, and both may pass once the session is edited.
class RefusalJudge {
public:
    // `probe` raises what the file refuses of a write of its own; `somebodyAnswers` is false
    // where a question would be answered by nobody but the program.
    RefusalJudge(std::function<void()> probe, bool somebodyAnswers)
        : m_probe(std::move(probe)), m_somebodyAnswers(somebodyAnswers) {}

    RefusalDecision judge(const RecordOutcome& outcome, RefusalLedger::Standing standing) const;
    // What the file refuses of a write of its own, for a refusal the file may be behind: any but
    // a record's that can never be stored.
    std::optional<TmError> fileRefusal(const RecordOutcome& outcome) const;

private:
    std::function<void()> m_probe;
    bool m_somebodyAnswers;
};

} // namespace tally
