// The About window's service switch: four words typed first switch the two diagnostic logs.

#include "ShellFixture.h"

#include "LogLines.h"

#include "common/MainWindowStatus.h"
#include "common/ProgramState.h"
#include "link/LinkState.h"
#include "shell/AboutWindow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

using namespace tally;
using namespace tmtest;

namespace {

// Types words into an About window key by key and checks what each word leaves behind: the two log
// flags, their labels, status panel 4 and the last line of the program log. Each window is built
// by the test itself on the fixture's main window, but the flags live in the globals StationLink
// and ProgramStatus, so within a test they carry over from one window to the next. The Escape test
// takes another route: it runs the window modally and feeds the key in through the window system.
class AboutWindowTest : public ShellTest {
protected:
    // Keys go to the OK button, which has the focus; the window sees them first.
    void type(frmAbout& about, const QString& text) {
        auto* ok = about.findChild<QPushButton*>("Command1");
        for (const QChar ch : text) {
            // The key code is 0 and only the text is filled in, so a word can be recognised by its
            // characters alone, upper and lower case included.
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(ok, &key);
        }
    }
    QString panel4() const { return c.StatusBar1->panel(4)->text(); }
    static bool shown(frmAbout& about, const char* label) {
        // isVisible() would be false for every label here, because these windows are never shown;
        // isHidden() tells whether the label itself was hidden.
        return !about.findChild<QLabel*>(label)->isHidden();
    }
};

TEST_F(AboutWindowTest, TheWordsSwitchTheLogsAndTheStatusPanel) {
    struct Case {
        QString word;
        bool byteLog;
        bool appLog;
        QString panel;
        QString logLine;
    };
    // The rows build on each other and must keep their order: "NetTapUp" expects the byte log
    // still on from the first row, and "WireTapOut" expects the app log still on from the second.
    const Case cases[] = {
        {"WireTapUp", true, false, "BYTE LOG ON", "Byte level log mode activated"},
        {"NetTapUp", true, true, "APP LOG ON", "App log mode activated"},
        {"WireTapOut", false, true, "", "Byte level log mode de-activated"},
        {"NetTapOut", false, false, "", "App log mode de-activated"},
    };
    for (const Case& typed : cases) {
        // The panel starts with a text of its own, so the empty panel expected after the two "Out"
        // words proves that it was cleared.
        SetStatusPanelText(4, "mode");
        prompts().answerMessage(PromptResult::Ok);
        frmAbout about(&window);
        type(about, typed.word);
        EXPECT_EQ(StationLink.ByteLogMode, typed.byteLog) << typed.word.toStdString();
        EXPECT_EQ(ProgramStatus.AppLogMode, typed.appLog) << typed.word.toStdString();
        EXPECT_EQ(shown(about, "lblByteLog"), typed.byteLog) << typed.word.toStdString();
        EXPECT_EQ(shown(about, "lblAppLog"), typed.appLog) << typed.word.toStdString();
        EXPECT_EQ(panel4(), typed.panel) << typed.word.toStdString();
        EXPECT_EQ(logLines("/TMProLog.log").last(), typed.logLine);
    }
    // Messages pile up over the loop, so the front one belongs to "WireTapUp", the first word
    // typed.
    EXPECT_EQ(prompts().messages().front().icon, PromptIcon::Information);
    EXPECT_TRUE(prompts().messages().front().text.endsWith("/Logs/ByteComm.log"));
}

TEST_F(AboutWindowTest, OnlyTheExactWordAsTheFirstKeysCounts) {
    // A key before the word, the wrong case twice, and a word left unfinished.
    for (const QString typed : {"xWireTapUp", "wiretapup", "WIRETAPUP", "NetTap"}) {
        frmAbout about(&window);
        type(about, typed);
    }
    EXPECT_FALSE(StationLink.ByteLogMode);
    EXPECT_FALSE(ProgramStatus.AppLogMode);
    EXPECT_TRUE(prompts().messages().empty());
}

TEST_F(AboutWindowTest, ALogAlreadyOnShowsItsLabelAtOnce) {
    // Set before the window is built, as the label has to follow from the flag without a key being
    // typed.
    StationLink.ByteLogMode = true;
    frmAbout about(&window);
    EXPECT_TRUE(shown(about, "lblByteLog"));
    EXPECT_FALSE(shown(about, "lblAppLog"));
    EXPECT_EQ(about.findChild<QLabel*>("lblVersie")->text().count('.'), 2);
}

// Escape closes the window as it closes any dialog: the key comes as the window system sends it,
// while the window waits modally as the Help menu opens it, and it is no typed character.
TEST_F(AboutWindowTest, EscapeClosesTheWindow) {
    frmAbout about(&window);
    bool closedByTheKey = false;
    // The timer fires only once exec() runs its event loop, when the window is up and has a native
    // handle.
    QTimer::singleShot(0, &testScope(), [&about, &closedByTheKey] {
        QWindow* shown = about.windowHandle();
        ASSERT_NE(shown, nullptr);
        using Queue = QWindowSystemInterface;
        // Synchronous delivery handles the key before the call returns, so the visibility read
        // below is already the outcome.
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            Queue::handleKeyEvent<Queue::SynchronousDelivery>(shown, type, Qt::Key_Escape,
                                                              Qt::NoModifier, "\x1b");
        closedByTheKey = !about.isVisible();
        // Without this a window that ignored Escape would keep exec() waiting for ever; accept()
        // also makes the Rejected check fail.
        if (!closedByTheKey)
            about.accept(); // the test goes on to its failure
    });
    EXPECT_EQ(about.exec(), QDialog::Rejected);
    EXPECT_TRUE(closedByTheKey);
    EXPECT_TRUE(about.typedText().isEmpty());
}

} // namespace
