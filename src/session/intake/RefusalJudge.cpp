/*
 * Settles what happens to a refused record in a fixed order: flags of the outcome, then a live
 * write probe, then the standing with the director. A file that takes no write therefore outranks
 * an earlier No: a Declined record still waits while the probe fails.
 */
#include "session/intake/RefusalJudge.h"

#include "session/intake/IntakeRecord.h"

namespace tally {

std::optional<TmError> RefusalJudge::fileRefusal(const RecordOutcome& outcome) const {
    if (outcome.neverStorable)
        return std::nullopt;
    try {
        m_probe();
    } catch (const TmError& error) {
        return error;
    }
    return std::nullopt;
}

RefusalDecision RefusalJudge::judge(const RecordOutcome& outcome,
                                    RefusalLedger::Standing standing) const {
    using Standing = RefusalLedger::Standing;
    if (outcome.neverStorable)
        return {RefusalAction::SetAsideUnasked, std::nullopt};
    if (std::optional<TmError> error = fileRefusal(outcome))
        return {RefusalAction::WaitForFile, std::move(error)};
    // Comes after the probe, so that even a record never kept queued waits while the file refuses
    // writes.
    if (outcome.neverKeptQueued)
        return {RefusalAction::SetAsideUnasked, std::nullopt};
    switch (standing) {
    case Standing::Declined:
        return {RefusalAction::SetAside, std::nullopt};
    case Standing::Asked:
    case Standing::Unanswered:
        return {RefusalAction::WaitForAnswer, std::nullopt};
    case Standing::None:
        break;
    }
    return {m_somebodyAnswers ? RefusalAction::Ask : RefusalAction::TellUnanswered, std::nullopt};
}

} // namespace tally
