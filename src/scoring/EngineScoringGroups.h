#pragma once

// The scoring engine as the source of the groups and methods that the base station is told.

#include "link/ServerServices.h"

namespace tally {

// The engine's groups in its order, each with the method the engine scores it by. A failure is
// written to the error log and the link's own reader answers instead.
class EngineScoringGroups final : public ScoringGroupsReader {
public:
    std::vector<ScoringGroup> groups(db::Database& session) override;
};

} // namespace tally
