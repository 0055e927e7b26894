#include "session/intake/RefusalJudge.h"

#include "session/intake/IntakeRecord.h"

namespace tally {

// A refusal by the handler's own checks of what the record holds (a section or group that no
// table has) never reached the file: the record's own. A refusal of the file is the file's while
// the file takes no write of its own either; when it does, the refusal is the record's only when
// the file took a record of the kind in this pass, or refused this record so before. Anything
// else (a refusal every record of the kind would meet, a record that fails alone) cannot be told
// apart by the program: the director decides.
RefusalVerdict RefusalJudge::judge(const RecordOutcome& outcome,
                                   const RefusalContext& context) const {
    if (!outcome.refusedByDatabase)
        return {RefusalOwner::Record, std::nullopt};
    try {
        m_probe();
    } catch (const TmError& error) {
        return {RefusalOwner::File, error};
    }
    if (context.kindStoredInPass || context.provenBefore)
        return {RefusalOwner::Record, std::nullopt};
    return {RefusalOwner::Unproven, std::nullopt};
}

} // namespace tally
