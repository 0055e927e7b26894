#pragma once

#include "platform/Error.h"

#include <functional>
#include <optional>

namespace tally {

struct RecordOutcome;

// Whose a record's refusal is, and so what the read pass does with the record.
enum class RefusalOwner {
    // The session file takes no write (full, read-only, an I/O error, another program's lock):
    // the record waits at the base station, the director is told once which file and why.
    File,
    // The file takes a write, but nothing shows that this record alone fails: the failure
    // handling asks the director, and only a No gives the record up.
    Unproven,
    // Proven the record's own: the handler's own checks refused it, or the file refused it while
    // it took a record of the kind in this pass, or refused it so before with the same error. The
    // program may give it up without the director's No.
    Record,
};

struct RefusalVerdict {
    RefusalOwner owner = RefusalOwner::Unproven;
    // For RefusalOwner::File: what the file refused.
    std::optional<TmError> fileError;
};

// What the pass knows of a refused record beside its handler's outcome.
struct RefusalContext {
    // The pass stored a record of the same kind before this one.
    bool kindStoredInPass = false;
    // This very record was proven its own before, with the same error number.
    bool provenBefore = false;
};

// The one place that decides whose a refusal is, from what the record's handler found and what a
// write probe of the session file finds. `probe` raises what the file refuses of a write of its
// own; it is tried only for a refusal that came from the file.
class RefusalJudge {
public:
    explicit RefusalJudge(std::function<void()> probe) : m_probe(std::move(probe)) {}

    RefusalVerdict judge(const RecordOutcome& outcome, const RefusalContext& context) const;

private:
    std::function<void()> m_probe;
};

} // namespace tally
