#include "OptionsFixture.h"
#include "common/PagerList.h"
#include "common/Settings.h"
#include "database/PlayerLookup.h"
#include "database/SessionSchema.h"
#include "options/OptionsGeneral.h"
#include "pager/frmPagers.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "support/NoDataFolder.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tally;
using namespace tmtest;

namespace {

const char* const kFolderKeys[] = {"LogFileLocation", "TMPlayerDBLocation", "TMProfileLocation"};

// Without a data folder of the user's own, each way, the options do their whole job: the
// general options' OK saves the defaults by their names, the pager list and the terminal
// profiles are kept in a folder of this run's own for this user alone, and the player lookup
// database is looked for there, none of it in the way's folders.
TEST(WithoutDataFolder, TheOptionsKeepWhatTheDataFolderWouldHold) {
    int round = 0;
    for (const NoDataFolder& way : NoDataFolders()) {
        SCOPED_TRACE(way.name);
        // The run is one: its folder keeps the pagers of the ways before.
        const QString pager = QStringLiteral("000004%1").arg(++round);
        for (const char* key : kFolderKeys)
            SettingsStore::remove(kSettingsApp, "Settings", key);
        const ScopedEnvironment data("XDG_DATA_HOME", way.shape());
        const QString name = DataFolderName();
        prompts().clear();
        prompts().answerMessage(PromptResult::Ok); // the data folder not used, said once

        frmOptionsGeneral general;
        general.Form_Load();
        // Each folder shown as the default.
        for (int group = 0; group < frmOptionsGeneral::kFolderGroups; ++group) {
            const QString option = QStringLiteral("optFileLocation_%1").arg(group * 3 + 1);
            EXPECT_TRUE(general.findChild<QRadioButton*>(option)->isChecked()) << group;
        }
        general.runPagerDialog = [pager](frmPagers& pagers) {
            pagers.RequiredAction = frmPagers::Added;
            pagers.pagerNumber = pager;
            pagers.pagerSections = "A";
        };
        general.cmdAddPager_Click();
        general.cmdOK_Click();
        EXPECT_EQ(general.result(), QDialog::Accepted);
        EXPECT_EQ(SettingsStore::get(kSettingsApp, "Settings", "LogFileLocation"), name + "/Logs");
        EXPECT_EQ(SettingsStore::get(kSettingsApp, "Settings", "TMPlayerDBLocation"), name + "/");
        EXPECT_EQ(SettingsStore::get(kSettingsApp, "Settings", "TMProfileLocation"),
                  name + "/TallymakerProfiles");

        const QString profiles = GetTMProfileLocation();
        EXPECT_TRUE(KeptForThisRunOnly(profiles)) << profiles.toStdString();
        const std::vector<PagerEntry> pagers = ReadPagerList();
        EXPECT_EQ(pagers.size(), size_t(round));
        EXPECT_EQ(pagers.back(), (PagerEntry{pager, "A"}));
        EXPECT_TRUE(QFileInfo(profiles + "/MyPagers.csv").isFile());
        {
            OptionsDialog terminals;
            EXPECT_EQ(terminals.combo("cboExistingProfiles")->currentText(), "default");
        }
        EXPECT_TRUE(QFileInfo(profiles + "/default.cfg").isFile());
        // The folder of this run's own is this user's alone.
        struct stat status {};
        ASSERT_EQ(
            ::stat(QFile::encodeName(QFileInfo(profiles).absolutePath()).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_EQ(OwnFolderProblem(QFileInfo(profiles).absolutePath()), "");

        EXPECT_TRUE(KeptForThisRunOnly(PlayerLookupDatabasePath()));
        EXPECT_NO_THROW(VerifyTMPlayerDBFile());
        EXPECT_FALSE(QFileInfo::exists(name + "/TallymakerProfiles"));
        EXPECT_EQ(prompts().messages().size(), 1u);
    }
}

} // namespace
