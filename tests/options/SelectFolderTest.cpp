#include "options/SelectFolder.h"
#include "common/Texts.h"
#include "support/TestHarness.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// Two volumes: the root, readable, and a second one that reads only while `ready`.
class TwoVolumes final : public VolumeSource {
public:
    QStringList volumes() const override { return {"/", tmtest::tempRoot()}; }
    bool isReadable(const QString& root) const override { return root == "/" || ready; }
    bool ready = true;
};

class SelectFolder : public testing::Test {
protected:
    TwoVolumes volumes;
    const VolumeSource::ScopedInstall installed{volumes};
};

TEST_F(SelectFolder, AnEmptyOrMissingStartFolderOpensTheHomeFolder) {
    for (const QString& start : {QString(), QString("/no/such/folder")}) {
        frmSelectFolder::pub_strFolder() = start;
        frmSelectFolder dialog;
        dialog.Form_Load();
        EXPECT_EQ(dialog.folder(), QDir::homePath());
        EXPECT_EQ(dialog.findChild<QLabel*>("lblFolder")->text(),
                  GetText(1511) + ": " + QDir::homePath());
        // The close box hands back what was handed in.
        dialog.close();
        EXPECT_EQ(frmSelectFolder::pub_strFolder(), start);
    }
}

TEST_F(SelectFolder, AVolumeThatCannotBeReadGoesBackToTheLastGoodOne) {
    frmSelectFolder dialog;
    dialog.Form_Load();
    auto* drives = dialog.findChild<QComboBox*>("Drive1");
    dialog.Drive1_Change(0);
    EXPECT_EQ(dialog.folder(), "/");
    volumes.ready = false;
    tmtest::prompts().answerMessage(PromptResult::Ok);
    drives->setCurrentIndex(1);
    dialog.Drive1_Change(1);
    EXPECT_EQ(tmtest::prompts().messages().back().text, GetText(1105));
    EXPECT_EQ(drives->currentIndex(), 0);
    EXPECT_EQ(dialog.folder(), "/");
}

TEST_F(SelectFolder, ASecondUseWithoutAStartFolderOpensWhereTheFirstEnded) {
    const QString chosen = tmtest::tempRoot();
    {
        frmSelectFolder dialog;
        dialog.Form_Load();
        dialog.Dir1_Change(chosen);
        dialog.cmdClose_Click();
    }
    EXPECT_EQ(frmSelectFolder::pub_strFolder(), chosen);
    frmSelectFolder dialog;
    dialog.Form_Load();
    EXPECT_EQ(dialog.folder(), chosen);
    EXPECT_EQ(dialog.findChild<QComboBox*>("Drive1")->currentIndex(), 1);
}

} // namespace
