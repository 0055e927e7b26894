/*
 * Checks the ways the program's language is settled: the frmLanguage dialog, the start of the
 * program and the language menu. The startup tests hand SettleStartupLanguage a function that
 * plays the user in the chooser, then compare its result and the stored "Language" setting. The
 * menu test records the hooks that ChangeLanguageFromMenu runs, with texts fetched at that moment,
 * which shows both their order and the language then in force.
 */
#include "common/LanguageChoice.h"
#include "common/ProgramState.h"
#include "common/Texts.h"
#include "platform/SettingsStore.h"
#include "support/TestHarness.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tally;

namespace {

class LanguageChoiceTest : public ::testing::Test {};

QString storedLanguage() {
    return SettingsStore::get("WTCP", "Settings", "Language");
}

// A chooser run in which the user picks the entry named and closes with the button.
std::function<void()> choose(const QString& name) {
    // The name is captured by copy, since the returned function may outlive the argument.
    return [name] {
        frmLanguage chooser;
        auto* list = chooser.findChild<QComboBox*>("cboLanguage");
        // The name must match an entry exactly: findText gives -1 otherwise, and that index clears
        // the selection.
        list->setCurrentIndex(list->findText(name));
        chooser.show();
        chooser.findChild<QPushButton*>("cmdClose")->click();
    };
}

} // namespace

TEST_F(LanguageChoiceTest, ChooserShowsEachLanguageAsPicked) {
    frmLanguage chooser;
    auto* list = chooser.findChild<QComboBox*>("cboLanguage");
    // One fewer than the ten menu items: Danish can be picked from the menu but not here.
    ASSERT_EQ(list->count(), 9);
    EXPECT_EQ(list->currentText(), "English");
    EXPECT_EQ(list->findText("Dansk"), -1);
    EXPECT_EQ(chooser.findChild<QPushButton*>("cmdClose")->text(), "Close");
    EXPECT_EQ(chooser.windowTitle(), "Language");

    list->setCurrentIndex(list->findText("Deutsch"));
    // Entries are numbered by language times 4000 plus the text's own number, so German (3) has
    // text 3 at 12003.
    EXPECT_EQ(chooser.findChild<QPushButton*>("cmdClose")->text(), TextEntry(12003));
    EXPECT_EQ(chooser.findChild<QGroupBox*>("Frame1")->title(), "Sprache");
    EXPECT_EQ(chooser.windowTitle(), "Sprache");
    EXPECT_EQ(GetLanguage(), English); // not applied before the dialog closes
}

TEST_F(LanguageChoiceTest, FirstStartAsksAndStoresTheChoice) {
    const struct {
        const char* entry;
        int language;
    } cases[] = {{"Deutsch", German}, {"Italiano", Italian}, {"Norsk", Norwegian}};
    for (const auto& c : cases) {
        // Without this the choice stored by the case before would be applied and the chooser not
        // asked for.
        SettingsStore::remove("WTCP", "Settings", "Language");
        EXPECT_EQ(SettleStartupLanguage(choose(c.entry)), c.language);
        EXPECT_EQ(GetLanguage(), c.language);
        EXPECT_EQ(storedLanguage(), QString::number(c.language));
    }
    // A stored "-1" asks again; the close box without a choice gives English.
    SettingsStore::save("WTCP", "Settings", "Language", "-1");
    EXPECT_EQ(SettleStartupLanguage([] {
                  frmLanguage chooser;
                  chooser.show();
                  chooser.close();
              }),
              English);
    EXPECT_EQ(storedLanguage(), "0");
}

TEST_F(LanguageChoiceTest, StoredLanguageIsAppliedWithoutAsking) {
    const auto neverAsked = [] { ADD_FAILURE() << "the chooser was shown"; };
    const struct {
        const char* stored;
        int language;
        const char* rewritten;
    } cases[] = {
        {"3", German, "3"},   {"9", Danish, "9"},    {"12", English, "0"},
        {"-5", English, "0"}, {"abc", English, "0"}, {"99999", English, "0"},
    };
    // Danish is kept although the chooser does not list it. A number out of range or a text that
    // is no number gives English and is rewritten as "0"; of the negative numbers, -5 does not ask
    // as -1 does.
    for (const auto& c : cases) {
        SettingsStore::save("WTCP", "Settings", "Language", c.stored);
        EXPECT_EQ(SettleStartupLanguage(neverAsked), c.language) << c.stored;
        EXPECT_EQ(storedLanguage(), c.rewritten) << c.stored;
    }
}

TEST_F(LanguageChoiceTest, MenuChangeRelabelsAndRebuildsOnlyWithSessionOpen) {
    QMenu menu;
    const QList<QAction*> items = CreateLanguageMenuItems(&menu);
    ASSERT_EQ(items.size(), 10);
    CheckLanguageItem(items, English);
    QStringList calls;
    // Captured by reference, so the same hooks see the session open later.
    bool open = false;
    const LanguageChangeHooks hooks{
        [&] { calls << "localize " + GetText(3); },
        [&] { return open; },
        [&] { calls << "filter"; },
        [&] { calls << "matrix " + GetText(433); },
    };

    ChangeLanguageFromMenu(items, Danish, hooks);
    EXPECT_EQ(storedLanguage(), "9");
    EXPECT_EQ(calls, QStringList({"localize " + TextEntry(36003)}));
    // An item's place in the list is its language's number.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(items[i]->isChecked(), i == Danish) << i;
    EXPECT_EQ(items[Danish]->text(), "Dansk");
    EXPECT_EQ(items[Spanish]->text(), "Españ&ol");

    calls.clear();
    open = true;
    ChangeLanguageFromMenu(items, French, hooks);
    // 8003 is French (2) times 4000 plus 3. Relabelling comes first, so the rebuilt matrix already
    // takes its text in French.
    EXPECT_EQ(calls, QStringList({"localize " + TextEntry(8003), "filter", "matrix SA"}));
    EXPECT_TRUE(items[French]->isChecked());
    EXPECT_FALSE(items[Danish]->isChecked());
}
