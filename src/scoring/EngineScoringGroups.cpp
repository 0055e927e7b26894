/*
 * Lists the session's scoring groups with their methods from a cPublish engine made for the call.
 */
#include "scoring/EngineScoringGroups.h"

#include "common/Log.h"
#include "scoring/Publish.h"

namespace tally {

std::vector<ScoringGroup> EngineScoringGroups::groups(db::Database& session) {
    try {
        cPublish engine(session);
        engine.GetNumberOfGroups();
        std::vector<ScoringGroup> found;
        // Positions count from 1. If a later group throws, the groups found so far are dropped and
        // SessionScoringGroups supplies the whole list.
        for (int position = 1; position <= engine.NumberOfGroups(); ++position) {
            const int16_t group = engine.GroupNumber(position);
            found.push_back({group, engine.GetScoreMethodForGroup(group)});
        }
        return found;
    } catch (const std::exception& error) {
        WriteErrorLog(QStringLiteral("module=EngineScoringGroups; ") +
                      QString::fromUtf8(error.what()));
        return SessionScoringGroups(session);
    }
}

} // namespace tally
