/*
 * Checks how a window's place and size are stored in the settings and put back, and how anchored
 * controls follow when it is resized. Stored numbers are twips, 15 to the pixel, while the widgets
 * work in pixels. The designed layout is first written into the tags, and later sizes are worked
 * out from those tags, so recording must come before any resizing. Cases within a test share the
 * same settings keys, and each sets or removes the value it depends on.
 */
#include "common/WindowPlacement.h"
#include "common/Texts.h"
#include "platform/SettingsStore.h"
#include "support/TestHarness.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tally;

namespace {

QString stored(const QString& key) {
    return SettingsStore::get("WTCP", "frmSize", key);
}

void store(const QString& key, const QString& value) {
    SettingsStore::save("WTCP", "frmSize", key, value);
}

// A window of 600 x 400 pixels (9000 x 6000 twips) with one control of each anchoring.
struct ResizableWindow {
    // The form must stay the first member, since the controls below are created with it as their
    // parent. It also owns and deletes them, so the pointers need no clean-up.
    QWidget form;
    QTextEdit* text = new QTextEdit(&form);
    QPushButton* close = new QPushButton(&form);
    QPushButton* print = new QPushButton(&form);
    QLabel* right = new QLabel(&form);
    QLabel* localized = new QLabel(&form);
    QLabel* plain = new QLabel(&form);

    ResizableWindow() {
        form.setObjectName("frmResultReport");
        form.resize(600, 400);
        // Tag 1 moves a control with the bottom edge, 2 with the right edge, 3 with both, and 4
        // stretches it in both directions. A text tag such as "Loc=12" or an empty one leaves the
        // control where it is.
        const struct {
            QWidget* control;
            const char* tag;
            QRect geometry;
        } layout[] = {
            {text, "4", {3, 4, 431, 248}},           {close, "3", {500, 350, 80, 25}},
            {print, "1", {10, 350, 80, 25}},         {right, "2", {520, 10, 60, 20}},
            {localized, "Loc=12", {10, 10, 50, 20}}, {plain, "", {70, 10, 50, 20}},
        };
        for (const auto& l : layout) {
            l.control->setProperty(kTagProperty, l.tag);
            l.control->setGeometry(l.geometry);
        }
    }
};

} // namespace

TEST(WindowPlacement, RestoreAppliesStoredState) {
    // The fields are state, top, left, width and height, with top before left: 1500 and 3000 twips
    // give y 100 and x 200. State 0 is normal and 2 maximized, and a value of four fields has no
    // state and counts as normal. The switch "/m" minimizes at the start but not when the window
    // returns from being minimized, and it is case-sensitive, so "/M" does nothing.
    const struct {
        const char* stored; // nullptr: no stored value
        QStringList arguments;
        bool restoredAfterMinimized;
        Qt::WindowStates state;
        QRect geometry; // checked for the normal state only
    } cases[] = {
        {nullptr, {}, false, Qt::WindowMaximized, {}},
        {"0;1500;3000;9000;7500", {}, false, Qt::WindowNoState, {200, 100, 600, 500}},
        {"1500;3000;9000;7500", {}, false, Qt::WindowNoState, {200, 100, 600, 500}},
        {"2;1500;3000;9000;7500", {}, false, Qt::WindowMaximized, {}},
        {"0;1500;3000;9000;7500", {"/f:[a.tsd]", "/m"}, false, Qt::WindowMinimized, {}},
        {"0;1500;3000;9000;7500", {"/m"}, true, Qt::WindowNoState, {200, 100, 600, 500}},
        // "/m" inside a path is no switch.
        {"0;1500;3000;9000;7500",
         {"/f:[/home/m/club.tsd]", "/M"},
         false,
         Qt::WindowNoState,
         {200, 100, 600, 500}},
    };
    for (const auto& c : cases) {
        QWidget form;
        form.setObjectName("frmMain");
        form.setGeometry(10, 10, 300, 200);
        // The cases share one key, so the case without a value has to remove what an earlier one
        // may have left.
        if (c.stored)
            store("frmMain", c.stored);
        else
            SettingsStore::remove("WTCP", "frmSize", "frmMain");
        RestoreForm(&form, c.restoredAfterMinimized, c.arguments);
        EXPECT_EQ(form.windowState(), c.state) << (c.stored ? c.stored : "none");
        // A maximized or minimized window keeps the geometry it had before the call; the stored
        // numbers are applied in the normal state only.
        const QRect expected = c.state == Qt::WindowNoState ? c.geometry : QRect(10, 10, 300, 200);
        EXPECT_EQ(form.geometry(), expected) << (c.stored ? c.stored : "none");
    }
    EXPECT_TRUE(tmtest::prompts().messages().empty());
}

TEST(WindowPlacement, UnreadableStoredPlacementShowsErrorAndKeepsWindow) {
    // One value has letters for numbers, one has too few fields and one has an unknown state. Each
    // must be refused as a whole, leaving no half-applied geometry.
    for (const char* value : {"0;a;b;c;d", "0;1;2", "5;1;2;3;4"}) {
        QWidget form;
        form.setObjectName("frmMain");
        form.setGeometry(10, 10, 300, 200);
        store("frmMain", value);
        // The answer has to be queued before the call, because the message is shown and answered
        // inside it.
        tmtest::prompts().answerMessage(PromptResult::Ok);
        RestoreForm(&form, false, {});
        EXPECT_EQ(form.geometry(), QRect(10, 10, 300, 200)) << value;
        // An assertion that ends the test, since back() on an empty list is undefined.
        ASSERT_FALSE(tmtest::prompts().messages().empty());
        EXPECT_EQ(tmtest::prompts().messages().back().text, "ErrorIn: basGeneral.RestoreForm");
    }
}

TEST(WindowPlacement, SaveKeepsPositionOfMinimizedWindow) {
    QWidget form;
    form.setObjectName("frmMain");
    form.setGeometry(20, 40, 600, 400);
    SaveForm(&form);
    // Top comes first: y 40 gives 600 and x 20 gives 300.
    EXPECT_EQ(stored("frmMain"), "0;600;300;9000;6000");

    form.setWindowState(Qt::WindowMinimized);
    SaveForm(&form);
    EXPECT_EQ(stored("frmMain"), "1;600;300;9000;6000");

    // The window is still minimized, so only the leading state is rewritten. The rest of the
    // stored text is carried over, including a sixth field that this code does not write itself.
    store("frmMain", "0;600;300;9000;6000;extra");
    SaveForm(&form);
    EXPECT_EQ(stored("frmMain"), "1;600;300;9000;6000;extra");

    form.setWindowState(Qt::WindowMaximized);
    SaveForm(&form);
    // Only the state is checked, as the numbers saved for a maximized window are not fixed by this
    // test.
    EXPECT_TRUE(stored("frmMain").startsWith("2;")) << stored("frmMain").toStdString();

    // The saved placement opens the window where it was.
    form.setWindowState(Qt::WindowNoState);
    form.setGeometry(20, 40, 600, 400);
    SaveForm(&form);
    QWidget again;
    again.setObjectName("frmMain");
    RestoreForm(&again, false, {});
    EXPECT_EQ(again.geometry(), QRect(20, 40, 600, 400));
}

TEST(WindowPlacement, LayoutIsRecordedInTheTags) {
    ResizableWindow w;
    StoreControlLayout(&w.form);
    // On the form X and Y hold the width and height, on a control its position, with W and H for
    // its size. Each number is in twips and filled to five digits: 600 pixels become 09000.
    EXPECT_EQ(w.form.property(kTagProperty).toString(), "X09000Y06000");
    EXPECT_EQ(w.text->property(kTagProperty).toString(), "4X00045Y00060W06465H03720");
    // The numbers are appended to the tag, so its own text stays readable in front. A control with
    // an empty tag gets none and is not moved later.
    EXPECT_EQ(w.localized->property(kTagProperty).toString(), "Loc=12X00150Y00150W00750H00300");
    EXPECT_EQ(w.plain->property(kTagProperty).toString(), "");
}

TEST(WindowPlacement, AnchoredControlsFollowTheEdges) {
    ResizableWindow w;
    StoreControlLayout(&w.form);
    w.form.resize(640, 420); // 600 twips wider, 300 taller
    // Height comes before width here: 420 pixels are 6300 twips and 640 are 9600. The text box
    // therefore grows by 40 and 20 pixels, from 431 x 248 to 471 x 268.
    ResizeControls(&w.form, 6300, 9600);
    EXPECT_EQ(w.text->geometry(), QRect(3, 4, 471, 268));
    EXPECT_EQ(w.close->geometry(), QRect(540, 370, 80, 25));
    EXPECT_EQ(w.print->geometry(), QRect(10, 370, 80, 25));
    EXPECT_EQ(w.right->geometry(), QRect(560, 10, 60, 20));
    EXPECT_EQ(w.localized->geometry(), QRect(10, 10, 50, 20));
    EXPECT_EQ(w.plain->geometry(), QRect(70, 10, 50, 20));

    // Dragged smaller than designed: the window snaps back and the controls to their design.
    w.form.resize(300, 200);
    ResizeControls(&w.form, 3000, 4500);
    EXPECT_EQ(w.form.size(), QSize(600, 400));
    // The exact designed values return after the earlier growth because each resize starts from
    // the tags and not from the current geometry.
    EXPECT_EQ(w.text->geometry(), QRect(3, 4, 431, 248));
    EXPECT_EQ(w.close->geometry(), QRect(500, 350, 80, 25));

    int width = 9600, height = 5000;
    // Width comes before height here, and both are changed in place. Each is raised on its own:
    // 9600 already exceeds 9000 and stays, while 5000 becomes 6000.
    EnforceMinimumFormSize(&w.form, width, height, 9000, 6000);
    EXPECT_EQ(width, 9600);
    EXPECT_EQ(height, 6000);
}

TEST(WindowPlacement, SizeOfResizableWindowIsStoredAndRestored) {
    {
        ResizableWindow w;
        InitResizableForm(&w.form); // nothing stored: the designed size
        EXPECT_EQ(w.form.size(), QSize(600, 400));
        SaveFormSize(&w.form, 12000, 8000);
    }
    EXPECT_EQ(stored("WindowSizeWidth_frmResultReport"), "12000");
    EXPECT_EQ(stored("WindowSizeHeight_\"frmResultReport"), "8000");
    ResizableWindow w;
    InitResizableForm(&w.form);
    // 12000 twips are 800 pixels; 8000 divided by 15 is 533.3, and the fraction is dropped.
    EXPECT_EQ(w.form.size(), QSize(800, 533));
    EXPECT_EQ(w.form.property(kTagProperty).toString(), "X09000Y06000"); // designed, not stored

    store("WindowSizeWidth_frmResultReport", "0");
    ResizableWindow zero;
    RestoreFormSize(&zero.form);
    // A zero width discards the pair: the stored height of 8000 is still there but is not applied
    // either.
    EXPECT_EQ(zero.form.size(), QSize(600, 400));

    store("WindowSizeWidth_frmResultReport", "wide");
    ResizableWindow bad;
    // Text that is no number reaches the caller as an exception, whereas RestoreForm reports such
    // a value in a message.
    EXPECT_THROW(RestoreFormSize(&bad.form), TmError);
}
