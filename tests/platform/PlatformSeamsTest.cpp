#include "platform/Cp1252.h"
#include "platform/FormRegistry.h"
#include "platform/Paths.h"
#include "platform/PromptService.h"
#include "platform/SettingsStore.h"
#include "support/TestHarness.h"

#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tally;

TEST(JoinPath, AcceptsWindowsStyleNames) {
    EXPECT_EQ(JoinPath("/logs", "\\ErrLog.log"), "/logs/ErrLog.log");
    EXPECT_EQ(JoinPath("/logs/", "\\ErrLog.log"), "/logs/ErrLog.log");
    EXPECT_EQ(JoinPath("/data", "Reports\\hands.rpt"), "/data/Reports/hands.rpt");
    EXPECT_EQ(JoinPath("/", "x"), "/x");
    EXPECT_EQ(JoinPath("", "\\x"), "x");
}

TEST(Cp1252, DecodesAndEncodesTheHighHalf) {
    const QByteArray bytes("\x80\x93\xE9\xFC\x41", 5);
    const QString text = FromCp1252(bytes);
    EXPECT_EQ(text, QString::fromUtf8("\u20AC\u201C\u00E9\u00FCA"));
    EXPECT_EQ(ToCp1252(text), bytes);
    EXPECT_EQ(ToCp1252(QString::fromUtf8("\u4E2D")), QByteArray("?"));
    // A character beyond the first 65,536 is one character: one substitute, not two.
    EXPECT_EQ(ToCp1252(QString::fromUtf8("a\U0001F600b")), QByteArray("a?b"));
}

TEST(SettingsStore, KeepsTextValuesInAnOwnerOnlyFile) {
    EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "Missing", "dflt"), "dflt");
    SettingsStore::save("WTCP", "Settings", "Language", "3");
    SettingsStore::save("WTCP", "frmSize", "WindowSizeHeight_\"frmReport", "a,b;c");
    EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "Language"), "3");
    EXPECT_EQ(SettingsStore::get("WTCP", "frmSize", "WindowSizeHeight_\"frmReport"), "a,b;c");
    EXPECT_TRUE(SettingsStore::filePath("WTCP").startsWith(tmtest::tempRoot()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(SettingsStore::filePath("WTCP")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    SettingsStore::remove("WTCP", "Settings", "Language");
    EXPECT_FALSE(SettingsStore::contains("WTCP", "Settings", "Language"));
}

TEST(PromptService, ConvertsFiltersAndRoutesToTheInstalledService) {
    EXPECT_EQ(DialogPromptService::toQtFilter("Sessions|*.tsd|All|*.a;*.b"),
              "Sessions (*.tsd);;All (*.a *.b)");
    tmtest::prompts().answerMessage(PromptResult::No);
    EXPECT_EQ(MsgBox("Go on?", PromptButtons::YesNo), PromptResult::No);
    EXPECT_EQ(tmtest::prompts().messages().back().text, "Go on?");
}

TEST(FormRegistry, AnswersWhetherAnotherFormIsOpen) {
    QWidget main;
    auto* dialog = new QWidget;
    {
        OpenFormScope mainOpen(&main);
        EXPECT_FALSE(FormRegistry::anyOtherOpen(&main));
        OpenFormScope dialogOpen(dialog);
        EXPECT_TRUE(FormRegistry::anyOtherOpen(&main));
        delete dialog; // a destroyed form no longer counts
        EXPECT_FALSE(FormRegistry::anyOtherOpen(&main));
    }
    EXPECT_EQ(FormRegistry::count(), 0);
}
