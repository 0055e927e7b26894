// The base-station recovery with the session provisioning installed: the tables come back
// through the table selection, with their terminal settings.

#include "LoadingFixture.h"
#include "common/Settings.h"
#include "link/ServerRecovery.h"
#include "platform/SettingsStore.h"
#include "session/TableSettings.h"

#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {
using ProvisioningRecovery = tmtest::Loading;
} // namespace

// Runs a confirmed base-station recovery twice over one two-section session, a Mitchell served by
// computer 1 and a Howell served by computer 2, and checks what the simulated station holds
// afterwards. The stored program mode decides whether both sections come back or only the tables
// of this computer. Session, setting and client number are in place before the recovery starts,
// and the station's memory is read before the session closes.
TEST_F(ProvisioningRecovery,
       ARecoveryLoadsEveryTableWithItsTerminalSettingsAndTheSessionsMovementFlags) {
    const struct Case {
        int programMode;
        QStringList loaded; // "section code-table"
    } cases[] = {
        {0, {"1-1", "1-2", "1-3", "2-1", "2-2", "2-3", "2-4"}},
        {1, {"2-1", "2-2", "2-3", "2-4"}}, // this computer's tables only
    };
    const tmtest::ProvisioningServicesInstalled services;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programMode);
        useStation({});
        db::Database& db = open(SessionBuilder()
                                    .mitchell(3)
                                    .servedBy(1)
                                    .howell(4)
                                    .servedBy(2)
                                    .client("DIRECTOR")
                                    .client("SCORER"));
        setSessionField(db, "EWReturnHome", true);
        SettingsStore::save(kSettingsApp, "Settings", "Programmode",
                            QString::number(c.programMode));
        OpenSession.ThisClientID = 2;
        // No section 9 exists in the session, so the list comparison below fails if the recovery
        // adds tables without first dropping the old ones.
        station().tables()[{9, 9}] = {}; // left over from before the reset

        EXPECT_TRUE(recoverConfirmed().completed);

        QStringList loaded;
        for (const auto& [key, table] : station().tables()) {
            loaded.append(QString::number(key.first) + "-" + QString::number(key.second));
            // Both flags are false: a recovery sends plain settings, without the terminal reset
            // that an add can ask for.
            EXPECT_EQ(table.settings,
                      BuildTableSettings(SectionId(int16_t(key.first)), false, false));
            EXPECT_TRUE(table.active);
        }
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(station().memory().movementFlags, 2); // EW return home
        db.close();
    }
}
