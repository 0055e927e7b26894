/*
 * Checks new identifiers and their accepted forms, the date and time pictures of the user's
 * locale, and the search for a window by its title. The window tests hand EnumVisibleWindowsProc
 * to an enumeration, which calls it for one window after another, and it stores the titles in
 * ProgramStatus.VisibleWindowTitles. That list is shared program state, so a search first resets
 * it to a single empty entry, and titles start at index 1. The windows come from a FakeDesktop
 * installed for one test, or from a real X server that the test starts and fills through its own
 * connection.
 */
#include "common/Guid.h"
#include "common/LocaleInfo.h"
#include "common/ProgramState.h"
#include "common/WindowTitles.h"
#include "platform/X11Windows.h"
#include "support/RealDisplay.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHarness.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <xcb/xcb.h>

using namespace tally;

// A repeated identifier would leave the set smaller than 100, so its final size proves that the
// hundred values differ. The length of 32 rules out braces and hyphens.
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
    // Two forms pass, in either letter case: 32 bare hexadecimal digits, or the hyphenated form in
    // braces. Several refused texts keep the right length, so that the characters themselves must
    // be checked: one has a 0 where the first hyphen belongs, others a space, comma or G in place
    // of a digit.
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
    // Starts with values other than zero, so that the zeros expected below can only come from the
    // copy.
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
    // 13:05:09 must read 1:05:09 PM: an hour without a leading zero, two digits for minutes and
    // seconds, and the half of the day. This needs a user locale with a twelve-hour clock.
    EXPECT_EQ(QLocale().toString(QTime(13, 5, 9), time), "1:05:09 PM");
    // An unknown number gives an empty text and no exception.
    EXPECT_EQ(GetUserLocaleInfo(99999), "");
}

namespace {

// Stands in for the desktop's windows while it lives, so that DesktopWindows::current() enumerates
// the map below. Tests may change the map between two searches.
class FakeDesktop final : public DesktopWindows {
public:
    FakeDesktop() : m_installed(*this) {}

    struct Window {
        bool visible;
        QString title;
    };
    std::map<WindowHandle, Window> windows;

    // Visits the windows in ascending handle order, because a std::map is sorted by key; the tests
    // rely on this to know which slot a title gets. A visitor that returns false ends the
    // enumeration.
    void enumerate(const std::function<bool(WindowHandle, intptr_t)>& visit,
                   intptr_t callerValue) const override {
        for (const auto& [handle, window] : windows)
            if (!visit(handle, callerValue))
                return;
    }
    bool isVisible(WindowHandle w) const override { return windows.at(w).visible; }
    QString title(WindowHandle w) const override { return windows.at(w).title; }

private:
    // Declared after the map, so it is destroyed first and the map still exists while the
    // installation ends.
    const ScopedInstall m_installed;
};

// The live-ranking publication's search.
bool rankingPageShown() {
    // Slot 0 stays an empty placeholder, and the loop below starts at 1. If the callback is never
    // called, the list keeps size 1 and the search finds nothing.
    ProgramStatus.VisibleWindowTitles.assign(1, QString());
    DesktopWindows::current().enumerate(EnumVisibleWindowsProc, 0);
    bool found = false;
    for (size_t k = 1; k < ProgramStatus.VisibleWindowTitles.size(); ++k)
        found = found || ProgramStatus.VisibleWindowTitles[k].contains("Current Ranking");
    ProgramStatus.VisibleWindowTitles.clear();
    return found;
}

} // namespace

TEST(WindowTitles, CollectsTheVisibleTitledWindows) {
    {
        // The empty DISPLAY lasts for this block only and is restored before the fake desktop is
        // used.
        const tmtest::ScopedEnvironment noDisplay("DISPLAY", "");
        EXPECT_FALSE(rankingPageShown()) << "no display: no windows";
        EXPECT_FALSE(DesktopWindows::current().listsWindows());
    }

    FakeDesktop desktop;
    desktop.windows = {{1, {true, "Editor"}}, {2, {true, ""}}, {3, {false, "Current Ranking"}}};
    EXPECT_FALSE(rankingPageShown()) << "a hidden window does not count";
    desktop.windows[4] = {true, "Club - Current Ranking - Browser"};
    EXPECT_TRUE(rankingPageShown());

    ProgramStatus.VisibleWindowTitles.assign(1, QString());
    desktop.enumerate(EnumVisibleWindowsProc, 0);
    // The callback enlarges the list from 1 to 256 entries, so the size says nothing about the
    // number of titles; VisibleWindowTitleCount does. Windows 2 (no title) and 3 (hidden) take no
    // slot, which puts window 4 in slot 2.
    EXPECT_EQ(ProgramStatus.VisibleWindowTitles.size(), 256u);
    EXPECT_EQ(ProgramStatus.VisibleWindowTitleCount, 2);
    EXPECT_EQ(ProgramStatus.VisibleWindowTitles[2], "Club - Current Ranking - Browser");
}

// With slot 0 unused, 256 entries leave room for 255 titles. Window 1 goes to slot 1 and window
// 255 to slot 255; windows 256 to 300 are left out, including the last one with its different
// title.
TEST(WindowTitles, NeverMoreThan255Titles) {
    FakeDesktop desktop;
    for (WindowHandle w = 1; w <= 300; ++w)
        desktop.windows[w] = {true, QString("Window %1").arg(w)};
    desktop.windows[300].title = "Current Ranking";
    ProgramStatus.VisibleWindowTitles.assign(1, QString());
    desktop.enumerate(EnumVisibleWindowsProc, 0);
    EXPECT_EQ(ProgramStatus.VisibleWindowTitles.size(), 256u);
    EXPECT_EQ(ProgramStatus.VisibleWindowTitleCount, 255);
    EXPECT_EQ(ProgramStatus.VisibleWindowTitles[255], "Window 255");
}

namespace {

// A top-level window of another client of the display, with a title, shown or not.
class TopLevelWindow {
public:
    // The title is set before the window is mapped, so the window never appears without it. The
    // final sync matters because xcb only queues requests: without it, an enumeration over another
    // connection could run before the window exists.
    TopLevelWindow(xcb_connection_t* connection, const QByteArray& title, bool shown)
        : m_connection(connection), m_id(xcb_generate_id(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_id, screen->root, 10, 10, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // The 0 asks the server to create the atom if it does not exist yet. The reply is
        // allocated by xcb and must be freed here.
        const auto atom = [connection](const char* name) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
            const xcb_atom_t value = reply->atom;
            free(reply);
            return value;
        };
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_id, atom("_NET_WM_NAME"),
                            atom("UTF8_STRING"), 8, uint32_t(title.size()), title.constData());
        if (shown)
            xcb_map_window(connection, m_id);
        sync();
    }
    // Waits as well, so that the window is gone from the server before the next enumeration.
    ~TopLevelWindow() {
        xcb_destroy_window(m_connection, m_id);
        sync();
    }
    uint32_t id() const { return m_id; }

private:
    // Waits for the server to have done every request so far.
    void sync() {
        // The server handles the requests of one connection in order, so the answer to this
        // harmless question arrives after the earlier ones are done. The answer itself is not
        // used.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // Borrowed: the connection must outlive the window, since the destructor still sends requests
    // on it.
    xcb_connection_t* m_connection;
    uint32_t m_id;
};

} // namespace

// The desktop's real windows on an X server: a shown window with the page's title is found, a
// withdrawn one is not, and a closed one is gone from the next enumeration. Under Wayland the
// list stays empty.
TEST(WindowTitles, TheTopLevelWindowsOfAnXServerAreListed) {
    const tmtest::Xvfb server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start (scripts/setup installs it)";
    // These three variables together select the X server. WAYLAND_DISPLAY must be emptied too,
    // because a value there turns the listing off even when DISPLAY names a working server, as the
    // inner block further down shows.
    const tmtest::ScopedEnvironment display("DISPLAY", QString::fromLatin1(server.display()));
    const tmtest::ScopedEnvironment noWayland("WAYLAND_DISPLAY", "");
    const tmtest::ScopedEnvironment sessionType("XDG_SESSION_TYPE", "x11");
    xcb_connection_t* const client = xcb_connect(server.display().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(client), 0);
    // Declared before the windows, so it runs after their destructors, which need the connection.
    const auto disconnect = qScopeGuard([client] { xcb_disconnect(client); });

    // Nothing is found, yet listsWindows() is true: this separates a desktop without a matching
    // window from one that cannot be listed.
    EXPECT_FALSE(rankingPageShown());
    EXPECT_TRUE(DesktopWindows::current().listsWindows());
    {
        const TopLevelWindow editor(client, "Notes \xe2\x80\x93 Editor", true);
        const TopLevelWindow withdrawn(client, "Current Ranking - withdrawn", false);
        EXPECT_FALSE(rankingPageShown());
        const auto listed = ListX11TopLevelWindows(server.display());
        ASSERT_TRUE(listed.has_value());
        const auto find = [&listed](uint32_t id) {
            return std::find_if(listed->begin(), listed->end(),
                                [id](const X11Window& w) { return w.id == id; });
        };
        ASSERT_NE(find(editor.id()), listed->end());
        EXPECT_TRUE(find(editor.id())->visible);
        EXPECT_EQ(find(editor.id())->title, QString::fromUtf8("Notes \xe2\x80\x93 Editor"));
        // The unmapped window is listed but marked as not visible, and so its title does not count
        // in the search.
        ASSERT_NE(find(withdrawn.id()), listed->end());
        EXPECT_FALSE(find(withdrawn.id())->visible);

        const TopLevelWindow browser(client, "Club - Current Ranking - Browser", true);
        EXPECT_TRUE(rankingPageShown());
        {
            const tmtest::ScopedEnvironment wayland("WAYLAND_DISPLAY", "wayland-0");
            EXPECT_FALSE(rankingPageShown());
            EXPECT_FALSE(DesktopWindows::current().listsWindows());
        }
    }
    EXPECT_FALSE(rankingPageShown()) << "the browser was closed";

    // With a window manager its client list holds the windows it manages, minimised ones too.
    const TopLevelWindow minimised(client, "Club - Current Ranking - Browser", false);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(client)).data;
    xcb_intern_atom_reply_t* clientList =
        xcb_intern_atom_reply(client, xcb_intern_atom(client, 0, 16, "_NET_CLIENT_LIST"), nullptr);
    // This window is never mapped, like the withdrawn one above, but it stands in the client list
    // on the root window. That alone makes the search find it.
    const uint32_t managed[] = {minimised.id()};
    xcb_change_property(client, XCB_PROP_MODE_REPLACE, screen->root, clientList->atom,
                        XCB_ATOM_WINDOW, 32, 1, managed);
    free(clientList);
    // Waits for the server to store the property before the search reads it.
    free(xcb_get_input_focus_reply(client, xcb_get_input_focus(client), nullptr));
    EXPECT_TRUE(rankingPageShown());
}
