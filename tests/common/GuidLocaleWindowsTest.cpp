#include "common/Guid.h"
#include "common/LocaleInfo.h"
#include "common/ProgramState.h"
#include "common/WindowTitles.h"
#include "support/TestHarness.h"

#include <QLocale>
#include <QSet>
#include <gtest/gtest.h>
#include <map>

using namespace tally;

TEST(Guid, NewIdentifiersAreThirtyTwoUpperCaseDigits) {
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = CreateGUID();
        EXPECT_EQ(id.size(), 32);
        EXPECT_EQ(id, id.toUpper());
        EXPECT_TRUE(IsValidGUID(id)) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100);
}

TEST(Guid, FormsAcceptedAndRefused) {
    const QString id = "0123456789ABCDEF0123456789ABCDEF";
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        {id, true},
        {id.toLower(), true},
        {"{01234567-89AB-CDEF-0123-456789ABCDEF}", true},
        {"{01234567-89ab-cdef-0123-456789abcdef}", true},
        {"01234567-89AB-CDEF-0123-456789ABCDEF", false},
        {"(01234567-89AB-CDEF-0123-456789ABCDEF)", false},
        {"{01234567089AB-CDEF-0123-456789ABCDEF}", false},
        {"{01234567-89AB-CDEF-0123-456789ABCDEG}", false},
        {" " + id.left(31), false},
        {id.left(31) + ",", false},
        {id.left(31) + "G", false},
        {id + "0", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidGUID(c.text), c.valid) << c.text.toStdString();
}

TEST(Guid, StorageCopiesSixteenBytes) {
    const Guid id{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    GUID_Storage storage;
    Guid out{1, 1, 1, {9, 9, 9, 9, 9, 9, 9, 9}};
    storage.CopyToThisPTR(out);
    EXPECT_EQ(out, Guid{}) << "a new holder holds zeros";
    storage.CopyFromThisPTR(id);
    storage.CopyToThisPTR(out);
    EXPECT_EQ(out, id);
    storage.Clear();
    storage.CopyToThisPTR(out);
    EXPECT_EQ(out, Guid{});
}

TEST(LocaleInfo, DateAndTimePicturesOfTheUsersLocale) {
    EXPECT_EQ(GetUserLocaleInfo(31), QLocale().dateFormat(QLocale::ShortFormat));
    const QString time = GetUserLocaleInfo(4099);
    EXPECT_TRUE(time.contains("ss")) << time.toStdString();
    EXPECT_EQ(QLocale().toString(QTime(13, 5, 9), time), "1:05:09 PM");
    EXPECT_EQ(GetUserLocaleInfo(99999), "");
}

namespace {

class FakeDesktop final : public DesktopWindows {
public:
    FakeDesktop() : m_installed(*this) {}

    struct Window {
        bool visible;
        QString title;
    };
    std::map<WindowHandle, Window> windows;

    void enumerate(const std::function<bool(WindowHandle, intptr_t)>& visit,
                   intptr_t callerValue) const override {
        for (const auto& [handle, window] : windows)
            if (!visit(handle, callerValue))
                return;
    }
    bool isVisible(WindowHandle w) const override { return windows.at(w).visible; }
    QString title(WindowHandle w) const override { return windows.at(w).title; }

private:
    const ScopedInstall m_installed;
};

// The live-ranking publication's search.
bool rankingPageShown() {
    Program.VisibleWindowTitles.assign(1, QString());
    DesktopWindows::current().enumerate(EnumVisibleWindowsProc, 0);
    bool found = false;
    for (size_t k = 1; k < Program.VisibleWindowTitles.size(); ++k)
        found = found || Program.VisibleWindowTitles[k].contains("Current Ranking");
    Program.VisibleWindowTitles.clear();
    return found;
}

} // namespace

TEST(WindowTitles, CollectsTheVisibleTitledWindows) {
    EXPECT_FALSE(rankingPageShown()) << "this system lists no windows of other programs";

    FakeDesktop desktop;
    desktop.windows = {{1, {true, "Editor"}}, {2, {true, ""}}, {3, {false, "Current Ranking"}}};
    EXPECT_FALSE(rankingPageShown()) << "a hidden window does not count";
    desktop.windows[4] = {true, "Club - Current Ranking - Browser"};
    EXPECT_TRUE(rankingPageShown());

    Program.VisibleWindowTitles.assign(1, QString());
    desktop.enumerate(EnumVisibleWindowsProc, 0);
    EXPECT_EQ(Program.VisibleWindowTitles.size(), 256u);
    EXPECT_EQ(Program.VisibleWindowTitleCount, 2);
    EXPECT_EQ(Program.VisibleWindowTitles[2], "Club - Current Ranking - Browser");
}

TEST(WindowTitles, NeverMoreThan255Titles) {
    FakeDesktop desktop;
    for (WindowHandle w = 1; w <= 300; ++w)
        desktop.windows[w] = {true, QString("Window %1").arg(w)};
    desktop.windows[300].title = "Current Ranking";
    Program.VisibleWindowTitles.assign(1, QString());
    desktop.enumerate(EnumVisibleWindowsProc, 0);
    EXPECT_EQ(Program.VisibleWindowTitles.size(), 256u);
    EXPECT_EQ(Program.VisibleWindowTitleCount, 255);
    EXPECT_EQ(Program.VisibleWindowTitles[255], "Window 255");
}
