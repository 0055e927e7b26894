/*
 * Connects the lower layers to the live section table through one adapter object and fills in the
 * hooks for opening and closing a session. The adapter holds no data: each call reads the live
 * state, so a reloaded section table shows at once without installing anything again.
 */
#include "session/ProvisioningServices.h"

#include "common/PagerList.h"
#include "common/SectionAppFlags.h"
#include "database/SessionOpenHooks.h"
#include "database/SessionSections.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"
#include "session/RoundBoards.h"
#include "session/SectionTable.h"
#include "session/TableGroups.h"

namespace tally {

namespace {

// The section table behind the narrow views that lower layers take of it.
class SectionTableViews final : public SessionSections,
                                public SectionLetters,
                                public SectionAppFlags {
public:
    QString letterOf(int section) const override { return Live.SectionTable[section].Letter; }
    int16_t groupOf(int section) const override { return Live.SectionTable[section].Group; }
    bool isOneWinnerSection(int16_t section) const override { return IsOneWinnerSection(section); }
    bool showInApp(int section) const override { return Live.SectionTable[section].ShowInApp; }
};

// Built at the first call and kept until the program ends, so the pointers handed to install stay
// valid. Both installs and SectionTableLetters share this one object, each through a different
// base class.
SectionTableViews& views() {
    static SectionTableViews instance;
    return instance;
}

} // namespace

void InstallProvisioningServices(SessionOpenHooks& hooks) {
    SessionSections::install(&views());
    SectionAppFlags::install(&views());
    hooks.normaliseTableGroups = NormaliseTableGroups;
    hooks.loadSectionTable = LoadSectionTable;
    hooks.loadRoundBoards = LoadRoundBoards;
    hooks.eraseRoundBoards = [] { Live.RoundBoardCount.clear(); };
}

const SectionLetters& SectionTableLetters() {
    return views();
}

} // namespace tally
