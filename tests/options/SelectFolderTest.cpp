/*
 * Exercises the folder picker through its slots and, in the last test, through its tree view. The
 * start folder goes in and the choice comes out through the static pub_strFolder(), so the value
 * outlives a dialog and becomes the next one's start. The fixture installs its own list of
 * volumes, which lets a test make one unreadable while the dialog is open.
 */
#include "options/SelectFolder.h"
#include "common/Texts.h"
#include "support/TestHarness.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// Two volumes: the root, readable, and a second one that reads only while `ready`.
class TwoVolumes final : public VolumeSource {
public:
    // The order fixes the indexes of the drive list: 0 is the root, 1 the temporary folder.
    QStringList volumes() const override { return {"/", tmtest::tempRoot()}; }
    bool isReadable(const QString& root) const override { return root == "/" || ready; }
    // Looked up at every isReadable() call, so clearing it also affects a dialog that is already
    // open.
    bool ready = true;
};

class SelectFolder : public testing::Test {
protected:
    TwoVolumes volumes;
    // Refers to the member above and is declared after it, so it is destroyed first.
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
    // Makes the root the last good volume, the one the failed change has to return to.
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
    // The chosen folder lies under both volumes, as the root contains everything; the list must
    // show the closer match, entry 1.
    EXPECT_EQ(dialog.findChild<QComboBox*>("Drive1")->currentIndex(), 1);
}

// The folder current in the tree is the choice, however it became current; the tree opens at
// the folder it starts with, the folders above it expanded.
TEST_F(SelectFolder, TheCurrentFolderIsTheChoiceHoweverItWasReached) {
    const QString base = tmtest::tempRoot() + "/clubs";
    // Two levels below the base folder give the tree ancestors to expand and the keyboard a way
    // up.
    for (const char* name : {"/monday/scores", "/tuesday"})
        ASSERT_TRUE(QDir().mkpath(base + name));
    frmSelectFolder::pub_strFolder() = base + "/monday/scores";
    frmSelectFolder dialog;
    dialog.Form_Load();
    dialog.resize(1366, 768);
    dialog.show();
    auto* tree = dialog.findChild<QTreeView*>("Dir1");
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->filePath(tree->currentIndex()), base + "/monday/scores");
    EXPECT_TRUE(tree->isExpanded(model->index(base + "/monday")));
    EXPECT_TRUE(tree->isExpanded(model->index(base)));

    // Chosen with the keyboard: the current index moves, no click.
    tree->setFocus();
    tree->setCurrentIndex(model->index(base + "/monday"));
    EXPECT_EQ(dialog.folder(), base + "/monday");
    // Sends the key directly to the tree, so the result does not depend on the window having the
    // focus.
    const auto press = [tree](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(tree, &event);
    };
    // The folder is expanded because the start folder lies inside it, so the first Left only
    // collapses it and a second is needed to move up.
    press(Qt::Key_Left); // closes it
    press(Qt::Key_Left); // up to its parent
    EXPECT_EQ(dialog.folder(), base);
    EXPECT_EQ(dialog.findChild<QLabel*>("lblFolder")->text(), GetText(1511) + ": " + base);
    dialog.cmdClose_Click();
    EXPECT_EQ(frmSelectFolder::pub_strFolder(), base);
}

} // namespace
