#include "session/provisioning/ProvisioningServices.h"

#include "common/Settings.h"
#include "database/SessionOpenHooks.h"
#include "link/ServerRecovery.h"
#include "session/EffectiveSettings.h"
#include "session/LiveSessionState.h"
#include "session/ProvisioningWindows.h"
#include "session/RoundBoards.h"
#include "session/SectionTable.h"
#include "session/provisioning/PlayerNameSending.h"
#include "session/provisioning/TableGroups.h"
#include "session/provisioning/TableSelection.h"

namespace tally {

namespace {

// The recovery loads this computer's tables as the director would, with their terminal
// settings, passes the marked player names on to the seats where the pairs started, and sends
// the movement flags as the session reads them. The hand records wrap it to send the deals
// with their trick tables.
class ProvisioningRecovery final : public PlainRecoveryNeighbours {
public:
    CommandReply loadSelectedTables(db::Database&) override {
        ProvisioningWindows& windows = ProvisioningWindows::current();
        if (GetProgramMode() != 0)
            windows.showOwnTables();
        windows.selectAllTables();
        QString report;
        return UpdateSelectedTablesInServer(true, false, false, report);
    }
    CommandReply sendUpdatedPlayerNames(db::Database&) override {
        return SendUpdatedPlayerNames(true);
    }
    MovementFlags movementFlags(db::Database&) override {
        return {GetPairsMoveAcrossField(), GetEWReturnHome()};
    }
};

ProvisioningRecovery& recovery() {
    static ProvisioningRecovery instance;
    return instance;
}

} // namespace

void InstallProvisioningServices(SessionOpenHooks& hooks) {
    InstallSectionTableViews();
    RecoveryNeighbours::install(&recovery());
    hooks.normaliseTableGroups = NormaliseTableGroups;
    hooks.loadSectionTable = [] {
        RunningSession.TablePlayState.clear();
        LoadSectionTable();
        ReportSectionsWithoutLinkNumber();
    };
    hooks.loadRoundBoards = LoadRoundBoards;
    hooks.eraseRoundBoards = [] { RunningSession.RoundBoardCount.clear(); };
}

} // namespace tally
