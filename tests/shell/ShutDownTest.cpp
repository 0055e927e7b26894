// Closing the main window: refused during a tick, asked while results are read, the layout
// saved; and the program's one ending.

#include "ShellFixture.h"

#include "ShellFakes.h"

#include "appserver/AppUploadStore.h"
#include "common/Log.h"
#include "common/PagerList.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "common/WindowPlacement.h"
#include "pager/DirectorPager.h"
#include "pager/KeptDirectorCalls.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "session/intake/DeadLetters.h"
#include "shell/MainLoop.h"
#include "shell/PagerServices.h"
#include "shell/PaneSplitter.h"
#include "shell/ShellState.h"
#include "shell/ShutDown.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTreeWidget>
#include <sys/stat.h>

using namespace tally;
using namespace tmtest;

namespace {

class ShutDownTest : public ShellTest {
protected:
    static QString setting(const char* key) {
        return SettingsStore::get(kSettingsApp, "Settings", key, "<none>");
    }
    void setStatus(int status) { OpenSession.SessionDatabase.setProperty("SessionStatus", status); }

    ShellFakes fakes{window.services()};
};

// File > Exit (or a signal's close) during a tick does not end the program inside the tick: the
// close is kept, asked for twice it runs once, and only after the tick, from the event loop.
TEST_F(ShutDownTest, ACloseDuringATickWaitsForItsEndAndRunsOnce) {
    StationOnPort line;
    openSession(SessionBuilder().mitchell(1).client(computer()));
    ProgramStatus.ServerConnected = true;
    fakes.reading = true;
    bool closed = true;
    fakes.duringPass = [&] {
        closed = window.close();
        window.close();
    };
    window.loop().timServerCommunication_Timer(); // housekeeping
    window.loop().timServerCommunication_Timer(); // the read pass
    ASSERT_EQ(fakes.count("readServerData"), 1);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(prompts().messages().empty());

    // After the tick the kept close asks, as File > Exit does while results are read.
    fakes.duringPass = nullptr;
    prompts().answerMessage(PromptResult::No);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(prompts().messages().size(), 1u);
    EXPECT_FALSE(ProgramStatus.ProgramEnding);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(prompts().messages().size(), 1u);
}

TEST_F(ShutDownTest, WhileResultsAreReadTheDirectorIsAsked) {
    openSession(SessionBuilder().mitchell(1).client(computer()));
    fakes.reading = true;
    prompts().answerMessage(PromptResult::No);
    EXPECT_FALSE(PrepareToClose(window));
    ASSERT_EQ(prompts().messages().size(), 1u);
    const MessageRequest& question = prompts().messages()[0];
    EXPECT_EQ(question.text,
              "Data is currently being retrieved from the Tallymaker server. Are you sure you "
              "want to end this program?\r\r(You may ignore this message in case all Tallymakers "
              "have completed the session.)");
    EXPECT_EQ(question.icon, PromptIcon::Exclamation);
    EXPECT_EQ(question.defaultButton, 2);
    EXPECT_FALSE(ProgramStatus.ProgramEnding);
    EXPECT_EQ(setting("HorizontalSplitPosition"), "<none>");

    window.loop().communicationTimer().start();
    window.loop().detectionTimer().start();
    prompts().answerMessage(PromptResult::Yes);
    EXPECT_TRUE(PrepareToClose(window));
    EXPECT_TRUE(ProgramStatus.ProgramEnding);
    EXPECT_FALSE(window.loop().communicationTimer().isActive());
    EXPECT_FALSE(window.loop().detectionTimer().isActive());
}

TEST_F(ShutDownTest, NothingIsAskedOnceTheSessionHasFinishedOrTheLoopCloses) {
    openSession(SessionBuilder().mitchell(1).client(computer()));
    fakes.reading = true;
    setStatus(4);
    EXPECT_TRUE(PrepareToClose(window));
    setStatus(3);
    window.ClosingAutomatically = true;
    EXPECT_TRUE(PrepareToClose(window));
    fakes.reading = false;
    window.ClosingAutomatically = false;
    EXPECT_TRUE(PrepareToClose(window));
    EXPECT_TRUE(prompts().messages().empty());
}

TEST_F(ShutDownTest, TheSplitsAndThePlacementAreSaved) {
    SettingsStore::save(kSettingsApp, "Settings", "ResultSplitPosition", "70");
    c.HSplitter->setPosition(30);
    c.VSplitter->setPosition(40);
    c.HSplitterLeftBottom->setPosition(60);
    window.selectResultTab(2); // no filter pane: the divider goes to 100
    ASSERT_TRUE(PrepareToClose(window));
    EXPECT_EQ(setting("HorizontalSplitPosition"), "30");
    EXPECT_EQ(setting("VerticalSpitPosition"), "40");
    EXPECT_EQ(setting("HorizontalBottomSplitPosition"), "60");
    EXPECT_EQ(setting("ResultSplitPosition"), "70");
    EXPECT_TRUE(SettingsStore::contains(kSettingsApp, kPlacementSection, "frmMain"));

    window.selectResultTab(1);
    c.HsplitterRight->setPosition(65);
    ASSERT_TRUE(PrepareToClose(window));
    EXPECT_EQ(setting("ResultSplitPosition"), "65");
}

TEST_F(ShutDownTest, TheEndingClosesTheSessionAndWritesTheEndLine) {
    openSession(SessionBuilder().mitchell(1).client(computer()));
    c.lvwReceivedData->setColumnWidth(1, 90);
    ShellExit(&window).close();
    EXPECT_FALSE(OpenSession.SessionOpen);
    EXPECT_EQ(SettingsStore::get(kSettingsApp, "Columns", "ResultColumnWidth_1"),
              QString::number(90 * 15));
    const QStringList log =
        readTextFile(GetLogFileLocation() + "/TMProLog.log").split("\r\n", Qt::SkipEmptyParts);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().endsWith("Ending Tallymaker Control"));
}

// A close with pages of director calls not yet sent says so, by a box when the director closes
// and in the program log however the program ends, and keeps them for the next start.
TEST_F(ShutDownTest, PagesNotYetSentAreNamedAtTheCloseAndKept) {
    QString session = openSession(SessionBuilder().mitchell(1).client(computer()));
    {
        KeptDirectorCalls kept;
        DirectorPager pager(nullptr, &kept);
        DirectorPagerTransmitter transmitter(pager);
        const ScopedService transmitterSet(window.services().pagerTransmitter, transmitter);
        ASSERT_TRUE(PrepareToClose(window));
        EXPECT_TRUE(prompts().messages().empty()); // nothing waits: nothing said

        pager.enqueue("0000012", "TD call at table: A 1 (20:01:00)");
        pager.enqueue("0000013", "TD call at table: A 1 (20:01:00)");
        prompts().answerMessage(PromptResult::Ok);
        ASSERT_TRUE(PrepareToClose(window));
        ASSERT_EQ(prompts().messages().size(), 1u);
        EXPECT_EQ(prompts().messages()[0].text,
                  "2 pager message(s) of director calls have not been sent yet: they are kept "
                  "and sent when this session is opened again.");
        EXPECT_EQ(prompts().messages()[0].icon, PromptIcon::Information);
        window.ClosingAutomatically = true; // a signal: no box
        ASSERT_TRUE(PrepareToClose(window));
        EXPECT_EQ(prompts().messages().size(), 1u);
        // The ending closes the store while its object lives on, as the process ends without
        // unwinding the stack that holds it: the store's log and index go with the close.
        const QString store = KeptDirectorCalls::defaultPath();
        ASSERT_TRUE(QFileInfo::exists(store + "-wal"));
        ShellExit(&window, nullptr, &kept).close();
        EXPECT_FALSE(QFileInfo::exists(store + "-wal"));
        EXPECT_FALSE(QFileInfo::exists(store + "-shm"));
    }
    const QStringList log =
        readTextFile(GetLogFileLocation() + "/TMProLog.log").split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(log.size(), 2);
    EXPECT_TRUE(log[log.size() - 2].endsWith(
        "Pager: 2 pager message(s) of director calls have not been sent yet: they are kept and "
        "sent when this session is opened again"))
        << log.join('\n').toStdString();

    ContinueSession(session);
    ASSERT_TRUE(OpenSession.SessionOpen);
    KeptDirectorCalls next;
    EXPECT_EQ(next.takePagesToResume().size(), 2u);
}

// Pages the store could not keep are counted apart at the close: the end loses them.
TEST_F(ShutDownTest, PagesTheStoreCouldNotKeepAreNamedAsLostAtTheClose) {
    openSession(SessionBuilder().mitchell(1).client(computer()));
    const QString notAFolder = tempRoot() + "/not a folder";
    writeTextFile(notAFolder, "");
    KeptDirectorCalls kept(notAFolder + "/DirectorCalls.db");
    DirectorPager pager(nullptr, &kept);
    DirectorPagerTransmitter transmitter(pager);
    const ScopedService transmitterSet(window.services().pagerTransmitter, transmitter);
    prompts().answerMessage(PromptResult::Ok); // the folder that is none, said at once
    pager.enqueue("0000012", "TD call at table: A 1 (20:01:00)");
    ASSERT_EQ(prompts().messages().size(), 1u);
    prompts().clear();
    prompts().answerMessage(PromptResult::Ok);
    ASSERT_TRUE(PrepareToClose(window));
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages()[0].text,
              "1 pager message(s) of director calls have not been sent yet and could not be kept "
              "on the disk: they are lost when the program ends.");

    // In the director's language.
    SetLanguage(German);
    prompts().answerMessage(PromptResult::Ok);
    ASSERT_TRUE(PrepareToClose(window));
    SetLanguage(English);
    ASSERT_EQ(prompts().messages().size(), 2u);
    EXPECT_EQ(prompts().messages()[1].text,
              "1 Pager-Nachricht(en) von TD-Rufen wurden noch nicht gesendet und konnten "
              "nicht auf dem Datenträger aufbewahrt werden: Sie gehen verloren, wenn das Programm "
              "endet.");
}

// Without a data folder of the user's alone the stores are in memory: a close by the director
// names what the end loses, the pages waiting among them, and nothing as kept for a next start.
TEST_F(ShutDownTest, WithoutADataFolderTheCloseNamesWhatIsHeldInMemoryOnly) {
    openSession(SessionBuilder().mitchell(1).client(computer()));
    ASSERT_EQ(::chmod(QFile::encodeName(DataFolder()).constData(), 0777), 0);
    prompts().answerMessage(PromptResult::Ok); // the folder refused, said once
    KeptDirectorCalls kept;
    ASSERT_TRUE(kept.keptInMemory());
    DirectorPager pager(nullptr, &kept);
    DirectorPagerTransmitter transmitter(pager);
    const ScopedService transmitterSet(window.services().pagerTransmitter, transmitter);
    pager.enqueue("0000012", "TD call at table: A 1 (20:01:00)");
    for (const char* call : {"A 1", "A 2"})
        c.lvwTDcalls->addTopLevelItem(new QTreeWidgetItem(QStringList{call}));
    DeadLetter letter;
    letter.Record = {5, 0x30, 5, 2, 8};
    DeadLetterStore::open().keep(letter);
    std::optional<AppUploadStore> uploads = OpenSessionUploadStore();
    ASSERT_TRUE(uploads);
    uploads->add(1, "guid", "[]");
    uploads->add(1, "guid", "[]");
    WritePagerList({{"0000042", "A"}});
    ASSERT_EQ(prompts().messages().size(), 1u);

    prompts().answerMessage(PromptResult::Ok);
    prompts().answerMessage(PromptResult::Ok);
    ASSERT_TRUE(PrepareToClose(window));
    ASSERT_EQ(prompts().messages().size(), 3u);
    EXPECT_EQ(prompts().messages()[1].text,
              "1 pager message(s) of director calls have not been sent yet and could not be kept "
              "on the disk: they are lost when the program ends.");
    EXPECT_EQ(prompts().messages()[2].text,
              "The data folder is not used: what the program holds in memory only is lost when "
              "it ends: 2 director call(s), 1 record(s) set aside from the base station, 2 "
              "upload(s) for the app server, the terminal profiles and the pager list in " +
                  GetTMProfileLocation() + ".");
    // In the director's language.
    SetLanguage(German);
    prompts().answerMessage(PromptResult::Ok);
    prompts().answerMessage(PromptResult::Ok);
    ASSERT_TRUE(PrepareToClose(window));
    SetLanguage(English);
    ASSERT_EQ(prompts().messages().size(), 5u);
    EXPECT_EQ(prompts().messages()[4].text,
              "Der Datenordner wird nicht verwendet: Was das Programm nur im Arbeitsspeicher "
              "hält, geht beim Beenden verloren: 2 TD-Ruf(e), 1 beiseitegelegte(s) Datenpaket(e) "
              "der Basisstation, 2 Upload(s) für den App-Server, die Terminalprofile und die "
              "Pagerliste in " +
                  GetTMProfileLocation() + ".");
    // Closed by itself (the scoring program, a signal), nobody is there to read a box.
    window.ClosingAutomatically = true;
    ASSERT_TRUE(PrepareToClose(window));
    EXPECT_EQ(prompts().messages().size(), 5u);
}

} // namespace
