#include "session/provisioning/ProvisioningServices.h"

#include "common/PagerList.h"
#include "common/SectionAppFlags.h"
#include "common/Settings.h"
#include "database/SessionOpenHooks.h"
#include "database/SessionSections.h"
#include "link/ServerRecovery.h"
#include "session/EffectiveSettings.h"
#include "session/LiveSessionState.h"
#include "session/RoundBoards.h"
#include "session/SectionTable.h"
#include "session/movement/MovementQueries.h"
#include "session/provisioning/PlayerNameSending.h"
#include "session/provisioning/ProvisioningWindows.h"
#include "session/provisioning/TableGroups.h"
#include "session/provisioning/TableSelection.h"

namespace tally {

namespace {

// The section table behind the narrow views that lower layers take of it.
class SectionTableViews final : public SessionSections,
                                public SectionLetterSource,
                                public SectionAppFlags {
public:
    QString letterOf(int section) const override {
        return RunningSession.SectionTable[section].Letter;
    }
    int16_t groupOf(int section) const override {
        return RunningSession.SectionTable[section].Group;
    }
    bool isOneWinnerSection(int16_t section) const override { return IsOneWinnerSection(section); }
    bool showInApp(int section) const override {
        return RunningSession.SectionTable[section].ShowInApp;
    }
};

SectionTableViews& views() {
    static SectionTableViews instance;
    return instance;
}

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
    SessionSections::install(&views());
    SectionAppFlags::install(&views());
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

const SectionLetterSource& SectionTableLetters() {
    return views();
}

} // namespace tally
