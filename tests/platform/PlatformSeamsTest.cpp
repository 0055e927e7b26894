#include "fixtures/FailingSyncs.h"
#include "fixtures/FaultyDisk.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/FormRegistry.h"
#include "platform/Paths.h"
#include "platform/PostedMessages.h"
#include "platform/PromptService.h"
#include "platform/SettingsStore.h"
#include "platform/WindowWait.h"
#include "support/ErrorNumber.h"
#include "support/RealDisplay.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace tally;

namespace {

QtMessageHandler g_previousHandler = nullptr;
QStringList g_notices;

} // namespace

// The locks and sockets of running copies meet in a folder of this user's own that no one else
// can write in or swap, the same from every environment of the user: "run" in the program's
// data folder, kept at 0700, whatever runtime folder the environment names; where that is unsafe
// there is none. The temporary folder plays no part, even when it names a missing folder.
TEST(PrivateRunFolder, IsAlwaysThePrivateFolderOfTheDataFolderOrNone) {
    const QString runtime = tmtest::tempRoot() + "/runtime";
    const QString data = tmtest::tempRoot() + "/data";
    const QString open = tmtest::tempRoot() + "/open";
    const QString elsewhere = tmtest::tempRoot() + "/elsewhere";
    const tmtest::ScopedEnvironment tmpdir("TMPDIR", tmtest::tempRoot() + "/no such folder");
    const QString own = data + "/Tallymaker Control/run";
    const bool root = ::geteuid() == 0;
    const auto makeOwn = [&](mode_t mode) {
        ASSERT_TRUE(QDir().mkpath(own));
        ASSERT_EQ(::chmod(own.toLocal8Bit().constData(), mode), 0);
    };
    const auto openFolder = [&](mode_t mode) {
        ASSERT_TRUE(QDir().mkpath(open));
        ASSERT_EQ(::chmod(open.toLocal8Bit().constData(), mode), 0);
    };
    struct Case {
        const char* name;
        QString runtimeVariable;
        std::function<void()> prepare; // what stands at the folder's path beforehand
        QString dataHome;
        mode_t umask;
        QString expected; // empty: no folder
        const char* problem;
    };
    const std::vector<Case> cases{
        {"a private runtime folder is passed over", runtime, [] {}, data, 022, own, ""},
        {"a relative runtime folder", "runtime", [] {}, data, 022, own, ""},
        {"no runtime folder", "", [] {}, data, 022, own, ""},
        {"made under a umask that takes every right", "", [] {}, data, 0777, own, ""},
        // What others may have put there stays: the folder is refused as it is, not narrowed.
        {"open to others", "", [&] { makeOwn(0777); }, data, 022, "",
         "anyone may write in the folder"},
        {"this user cannot write in it", "", [&] { makeOwn(0500); }, data, 022, own, ""},
        {"a link", "", [&] {
             ASSERT_TRUE(QDir().mkpath(data + "/Tallymaker Control"));
             ASSERT_TRUE(QFile::link(runtime, own));
         },
         data, 022, "", "not a folder"},
        {"data home in a folder others may swap", "", [&] {
             openFolder(0777);
             ASSERT_TRUE(QDir().mkpath(open + "/home"));
         },
         open + "/home", 022, "", "others may rename what a folder on the way holds"},
        {"data home in a sticky folder", "", [&] {
             openFolder(01777);
             ASSERT_TRUE(QDir().mkpath(open + "/home"));
         },
         open + "/home", 022, open + "/home/Tallymaker Control/run", ""},
        // In a sticky folder another user may put a link of their own; it is taken only when it is
        // this user's (or the system's).
        {"data home reached by another user's link in a sticky folder", "", [&] {
             openFolder(01777);
             ASSERT_TRUE(QDir().mkpath(elsewhere));
             ASSERT_TRUE(QFile::link(elsewhere, open + "/home"));
             if (root) {
                 ASSERT_EQ(::lchown(QFile::encodeName(open + "/home").constData(), 65534, 65534),
                           0);
             }
         },
         open + "/home", 022, root ? "" : open + "/home/Tallymaker Control/run",
         root ? "a link on the way belongs to another user (uid 65534)" : ""},
        {"another user's", root ? "" : runtime, [&] {
             makeOwn(0700);
             ASSERT_EQ(::chown(own.toLocal8Bit().constData(), 65534, 65534), 0);
         },
         data, 022, "", "belongs to another user (uid 65534)"},
    };
    // A relative runtime folder would name a private one from here.
    const QString previousCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmtest::tempRoot()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(own);
        QDir(own).removeRecursively();
        QFile::remove(open + "/home");
        QDir(open).removeRecursively();
        c.prepare();
        const tmtest::ScopedEnvironment variable("XDG_RUNTIME_DIR", c.runtimeVariable);
        const tmtest::ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
        g_notices.clear();
        g_previousHandler = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { g_notices << text; });
        const mode_t previousMask = ::umask(c.umask);
        const RunFolder folder = PrivateRunFolder();
        ::umask(previousMask);
        qInstallMessageHandler(g_previousHandler);
        EXPECT_EQ(folder.path, c.expected);
        EXPECT_EQ(folder.usable(), !c.expected.isEmpty());
        EXPECT_TRUE(folder.problem.contains(c.problem)) << folder.problem.toStdString();
        EXPECT_TRUE(g_notices.isEmpty()) << g_notices.join('\n').toStdString();
        struct stat status {};
        if (folder.usable()) {
            ASSERT_EQ(::lstat(folder.path.toLocal8Bit().constData(), &status), 0);
            EXPECT_EQ(status.st_uid, ::geteuid());
            EXPECT_EQ(status.st_mode & 07777, 0700u) << std::oct << status.st_mode;
        }
    }
    QDir::setCurrent(previousCurrent);
    QFile::remove(open + "/home");
    QDir(open).removeRecursively();
}

// What the program keeps in its data folder by default stays there while the data folder is the
// user's own; without one, at the same place in a folder of the run's own in the temporary
// folder, for the user alone; where the temporary folder cannot hold one either, nowhere (error
// 76). A place outside the data folder is the director's and is kept as named.
TEST(KeptPlace, IsTheDataFolderOrAFolderOfTheRunsOwn) {
    const QString data = DataFolder();
    const QString profiles = data + "/TallymakerProfiles";
    const QString chosen = tmtest::tempRoot() + "/chosen";
    EXPECT_EQ(KeptPlace(profiles), profiles);
    EXPECT_FALSE(KeptForThisRunOnly(profiles));

    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0777), 0);
    tmtest::prompts().answerMessage(PromptResult::Ok); // the data folder not used, said once
    {
        const tmtest::ScopedEnvironment tmpdir("TMPDIR", tmtest::tempRoot() + "/no such folder");
        EXPECT_EQ(tmtest::errorNumberOf([&] { KeptPlace(profiles); }), ErrorNumber::PathNotFound);
    }
    EXPECT_EQ(KeptPlace(chosen), chosen);
    const QString kept = KeptPlace(data + "/Export/Liveranking.html");
    EXPECT_TRUE(kept.startsWith(QDir::tempPath() + "/tallymaker-kept-")) << kept.toStdString();
    EXPECT_TRUE(kept.endsWith("/Export/Liveranking.html")) << kept.toStdString();
    EXPECT_TRUE(KeptForThisRunOnly(kept));
    const QString folder = kept.chopped(QStringLiteral("/Export/Liveranking.html").size());
    EXPECT_EQ(KeptPlace(profiles), folder + "/TallymakerProfiles");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(OwnFolderProblem(folder), "");
    EXPECT_EQ(tmtest::prompts().messages().size(), 1u);
}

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

// A save is one durable replace of the file: the new file beside it synced, renamed into place,
// then the folder's names synced, all away from the window's thread and none of it by Qt's own
// writer. Values saved together (a list's column widths at the close) are one such save. Qt reads
// what was saved. A file that holds no settings text is left as it is.
TEST(SettingsStore, ASaveIsOneDurableReplaceAwayFromTheWindowsThread) {
    ASSERT_TRUE(WindowWait::onWindowThread());
    const QString file = SettingsStore::filePath("WTCP");
    SettingsStore::save("WTCP", "Settings", "Language", "3");
    tmtest::FaultyDisk disk;
    const size_t before = disk.fileSyncNames().size();
    const int here = disk.fileSyncsOnThisThread();
    SettingsStore::saveAll("WTCP", "Columns",
                           {{"ResultColumnWidth_1", "1200"}, {"ResultColumnWidth_2", "a, b"}});
    const std::vector<std::string> all = disk.fileSyncNames();
    const std::vector<std::string> synced(all.begin() + long(before), all.end());
    ASSERT_EQ(synced.size(), 2u);
    const QString folder = QFileInfo(UserConfigFolder()).canonicalFilePath();
    EXPECT_TRUE(QString::fromStdString(synced[0]).startsWith(folder + "/WTCP.ini.part-"))
        << synced[0];
    EXPECT_EQ(QString::fromStdString(synced[1]), folder);
    EXPECT_EQ(disk.fileSyncsOnThisThread(), here);
    {
        const QSettings qt(file, QSettings::IniFormat);
        EXPECT_EQ(qt.value("Settings/Language").toString(), "3");
        EXPECT_EQ(qt.value("Columns/ResultColumnWidth_1").toString(), "1200");
        EXPECT_EQ(qt.value("Columns/ResultColumnWidth_2").toString(), "a, b");
    }
    EXPECT_TRUE(QDir(UserConfigFolder()).entryList({"WTCP.ini.*"}, QDir::Files).isEmpty());

    const QByteArray broken = "[Settings\nLanguage=3\n";
    tmtest::writeTextFile(file, broken);
    EXPECT_EQ(tmtest::errorNumberOf([] { SettingsStore::save("WTCP", "Settings", "Beep", "1"); }),
              ErrorNumber::PathFileAccess);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), broken);
}

// A replace that fails (the disk full, or refusing to say that the new file is on it) is told,
// naming the file, and nothing saved counts: the old value is read back, by the program and by
// Qt, and no part of the new file is left beside it.
TEST(SettingsStore, AReplaceThatFailsIsToldAndTheOldValueIsReadBack) {
    const QString file = SettingsStore::filePath("WTCP");
    for (const int error : {ENOSPC, EIO}) {
        SCOPED_TRACE(error);
        SettingsStore::save("WTCP", "Settings", "Language", "3");
        tmtest::FaultyDisk disk;
        disk.failSyncsWith(error);
        try {
            SettingsStore::save("WTCP", "Settings", "Language", "5");
            ADD_FAILURE() << "the failed replace was not told";
        } catch (const TmError& failed) {
            EXPECT_EQ(failed.number(), ErrorNumber::PathFileAccess);
            EXPECT_TRUE(failed.description().contains(file)) << failed.description().toStdString();
        }
        disk.failSyncsWith(0);
        EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "Language"), "3");
        const QSettings qt(file, QSettings::IniFormat);
        EXPECT_EQ(qt.value("Settings/Language").toString(), "3");
        EXPECT_TRUE(QDir(UserConfigFolder()).entryList({"WTCP.ini.*"}, QDir::Files).isEmpty());
    }
}

// A replace whose new file is in place, but whose folder the disk did not confirm, saved the
// value: it is read back, and no error says otherwise. A notice says what may be lost, once
// while such saves go on, and again after one was confirmed.
TEST(SettingsStore, AReplaceInPlaceButNotConfirmedIsSavedAndSaidOnce) {
    SettingsStore::save("WTCP", "Settings", "Language", "3");
    const auto unconfirmedSaves = [](const QStringList& values) {
        const tmtest::FailingSyncs failing(QFileInfo(UserConfigFolder()).canonicalFilePath(),
                                           tmtest::FailingSyncs::Calls::Fsync);
        for (const QString& value : values)
            SettingsStore::save("WTCP", "Settings", "Language", value);
        EXPECT_EQ(failing.asked(), values.size());
    };
    tmtest::prompts().answerMessage(PromptResult::Ok);
    unconfirmedSaves({"5", "6"});
    EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "Language"), "6");
    EXPECT_EQ(QSettings(SettingsStore::filePath("WTCP"), QSettings::IniFormat)
                  .value("Settings/Language")
                  .toString(),
              "6");
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    const QString told = tmtest::prompts().messages()[0].text;
    EXPECT_TRUE(told.startsWith("The settings file " + SettingsStore::filePath("WTCP") +
                                " is saved, but the disk did not confirm it"))
        << told.toStdString();
    EXPECT_FALSE(told.contains("cannot be written")) << told.toStdString();

    SettingsStore::save("WTCP", "Settings", "Language", "7");
    tmtest::prompts().answerMessage(PromptResult::Ok);
    unconfirmedSaves({"8"});
    EXPECT_EQ(tmtest::prompts().messages().size(), 2u);
    EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "Language"), "8");
}

TEST(SettingsStore, WriteThatFailsIsAnErrorNamingTheFile) {
    // Made unwritable by its kind, not its mode, so that it holds for root as well.
    const QString file = SettingsStore::filePath("WTCP");
    const QString folder = UserConfigFolder();
    const auto save = [] { SettingsStore::save("WTCP", "Settings", "Language", "3"); };
    const auto remove = [] { SettingsStore::remove("WTCP", "Settings", "Language"); };
    const struct {
        const char* what;
        std::function<void()> spoil;
        bool removeFails; // removing from a file that is not there loses nothing
    } cases[] = {
        {"the settings file is a folder", [&] { QDir().mkpath(file); }, true},
        {"the settings folder is a file", [&] { tmtest::writeTextFile(folder, "not a folder"); },
         false},
    };
    for (const auto& c : cases) {
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        c.spoil();
        // Said once in a box: a name that holds no regular file, a folder that is none.
        tmtest::prompts().clear();
        tmtest::prompts().answerMessage(PromptResult::Ok);
        testing::internal::CaptureStderr();
        EXPECT_EQ(tmtest::errorNumberOf(save), ErrorNumber::PathFileAccess) << c.what;
        try {
            save();
        } catch (const TmError& error) {
            EXPECT_TRUE(error.description().contains(file))
                << c.what << ": " << error.description().toStdString();
        }
        EXPECT_EQ(tmtest::errorNumberOf(remove), c.removeFails ? ErrorNumber::PathFileAccess : 0)
            << c.what;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(tmtest::prompts().messages().size(), 1u) << c.what;
    }
}

TEST(PromptService, ConvertsFiltersAndRoutesToTheInstalledService) {
    EXPECT_EQ(DialogPromptService::toQtFilter("Sessions|*.tsd|All|*.a;*.b"),
              "Sessions (*.tsd);;All (*.a *.b)");
    // A description that names its patterns already shows them once.
    EXPECT_EQ(DialogPromptService::toQtFilter(
                  "Tallymaker session (*.tsd)|*.tsd|Deals (*.pbn *.dup)|*.pbn;*.dup"),
              "Tallymaker session (*.tsd);;Deals (*.pbn *.dup)");
    tmtest::prompts().answerMessage(PromptResult::No);
    EXPECT_EQ(MsgBox("Go on?", PromptButtons::YesNo), PromptResult::No);
    EXPECT_EQ(tmtest::prompts().messages().back().text, "Go on?");
}

// Without a display nobody could answer a box: each writes one line on standard error and
// returns at once, one that asks with its default answer, which the line names.
TEST(PromptService, WithoutADisplayABoxIsOneLineAndAQuestionTakesItsDefault) {
    ASSERT_FALSE(DisplayShown()); // the tests run on the offscreen platform
    const PromptService::ScopedInstall dialogs(PromptService::fallback());
    const auto said = [](const std::function<void()>& show) {
        testing::internal::CaptureStderr();
        show();
        return QString::fromStdString(testing::internal::GetCapturedStderr());
    };
    const struct {
        MessageRequest request;
        PromptResult answer;
        QString line;
    } cases[] = {
        {{"File not found:\r/srv/a.tsd.", {}, PromptButtons::Ok, PromptIcon::Critical, 1},
         PromptResult::Ok,
         "tmpro: File not found: /srv/a.tsd.\n"},
        {{"Open it again?\r\rPress Yes.", "Opening", PromptButtons::YesNo, PromptIcon::Question, 1},
         PromptResult::Yes,
         "tmpro: Opening: Open it again? Press Yes. (no display to answer on: \"Yes\" is taken)\n"},
        {{"Erase the server?", {}, PromptButtons::YesNoCancel, PromptIcon::Exclamation, 2},
         PromptResult::No,
         "tmpro: Erase the server? (no display to answer on: \"No\" is taken)\n"},
        // Asked again at once, as a retry would for ever: the cancelling answer.
        {{"Erase the server?", {}, PromptButtons::YesNoCancel, PromptIcon::Exclamation, 2},
         PromptResult::Cancel,
         "tmpro: Erase the server? (no display to answer on: asked again, \"Cancel\" is "
         "taken)\n"},
        // A question whose other answer gives something up takes its safe button, every time,
        // whatever its default and however often it is asked.
        {{"Repair it?", {}, PromptButtons::YesNo, PromptIcon::Question, 1, 2},
         PromptResult::No,
         "tmpro: Repair it? (no display to answer on: \"No\" is taken)\n"},
        {{"Repair it?", {}, PromptButtons::YesNo, PromptIcon::Question, 1, 2},
         PromptResult::No,
         "tmpro: Repair it? (no display to answer on: \"No\" is taken)\n"},
        {{"Go on? No ends the program.", {}, PromptButtons::YesNo, PromptIcon::Critical, 1, 1},
         PromptResult::Yes,
         "tmpro: Go on? No ends the program. (no display to answer on: \"Yes\" is taken)\n"},
        {{"Go on? No ends the program.", {}, PromptButtons::YesNo, PromptIcon::Critical, 1, 1},
         PromptResult::Yes,
         "tmpro: Go on? No ends the program. (no display to answer on: \"Yes\" is taken)\n"},
    };
    for (const auto& c : cases) {
        PromptResult answer = PromptResult::Abort;
        EXPECT_EQ(said([&] { answer = PromptService::current().message(c.request); }),
                  c.line);
        EXPECT_EQ(answer, c.answer);
    }

    std::optional<QString> typed;
    EXPECT_EQ(said([&] {
                  typed = PromptService::current().input({"Club number:", {}, "12"});
              }),
              "tmpro: Club number: (no display to answer on: \"12\" is taken)\n");
    EXPECT_EQ(typed, "12");
    QString file = "unset";
    EXPECT_EQ(said([&] {
                  file = PromptService::current().openFile({"Open session", {}, {}, {}});
              }),
              "tmpro: Open session (no display to answer on: no file is chosen)\n");
    EXPECT_EQ(file, "");

    // A posted box, which nothing waits for, is answered at once the same way.
    std::optional<PromptResult> posted;
    EXPECT_EQ(said([&] {
                  PostedMessages::current().post(
                      {"Keep going?", {}, PromptButtons::YesNo, PromptIcon::Question, 2},
                      [&posted](PromptResult answer) { posted = answer; });
              }),
              "tmpro: Keep going? (no display to answer on: \"No\" is taken)\n");
    EXPECT_EQ(posted, PromptResult::No);
}

// The boxes that stay open until somebody answers: one box a subject, whatever the texts. A
// second post about the subject of an open box is not shown again, yet hears its answer; a post
// about another subject with the same text gets a box of its own. A withdrawn box is closed
// unanswered: its escape button is not taken for an answer.
TEST(OpenMessageBoxes, OneBoxASubjectAndAnAnswerGoesOnlyToItsOwn) {
    OpenMessageBoxes boxes;
    const MessageRequest question{"Retry?", {}, PromptButtons::YesNo, PromptIcon::Critical, 1};
    std::vector<QString> heard;
    const auto hear = [&heard](const QString& who) {
        return [&heard, who](PromptResult answer) {
            heard.push_back(who + (answer == PromptResult::Yes ? " yes" : " no"));
        };
    };
    const auto shown = [] {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(window) && window->isVisible())
                ++count;
        return count;
    };
    boxes.show("record 1", question, hear("first"));
    boxes.show("record 1", question, hear("again"));
    boxes.show("record 2", question, hear("second"));
    boxes.show("record 3", question, hear("third"));
    EXPECT_EQ(shown(), 3);

    QMessageBox* const first = boxes.box("record 1");
    ASSERT_NE(first, nullptr);
    first->button(QMessageBox::No)->click();
    EXPECT_EQ(heard, (std::vector<QString>{"first no", "again no"}));
    EXPECT_EQ(boxes.box("record 1"), nullptr);

    boxes.close("record 2");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(boxes.box("record 2"), nullptr);
    EXPECT_EQ(heard.size(), 2u) << "a withdrawn box answered";
    EXPECT_EQ(shown(), 1);

    boxes.box("record 3")->button(QMessageBox::Yes)->click();
    EXPECT_EQ(heard.back(), "third yes");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown(), 0);
}

// On a display a question without a cancelling button is answered by its buttons alone: neither
// the window manager's close nor Escape takes one of them in the director's place, in a box the
// program waits on or one it posts, whatever its safe button. A box with a cancelling button
// closes as cancelled, and a notice as read.
TEST(PromptService, OnADisplayAQuestionWithoutACancelIsAnsweredOnlyByItsButtons) {
    if (!tmtest::onRealDisplay())
        return tmtest::rerunOnRealDisplay();
    const PromptService::ScopedInstall dialogs(PromptService::fallback());
    enum class Way { WindowManager, Escape };
    const struct {
        const char* name;
        MessageRequest request;
        std::optional<PromptResult> closedAs; // nullopt: the box stays open
        QMessageBox::StandardButton clicked;  // then, for a box that stayed open
        PromptResult answer;
    } cases[] = {
        {"yes and no",
         {"Retry?", {}, PromptButtons::YesNo, PromptIcon::Critical, 1},
         std::nullopt,
         QMessageBox::Yes,
         PromptResult::Yes},
        {"yes and no, no is safe",
         {"Repair?", {}, PromptButtons::YesNo, PromptIcon::Critical, 1, 2},
         std::nullopt,
         QMessageBox::Yes,
         PromptResult::Yes},
        {"yes and no, yes is safe",
         {"Go on?", {}, PromptButtons::YesNo, PromptIcon::Critical, 1, 1},
         std::nullopt,
         QMessageBox::No,
         PromptResult::No},
        {"abort, retry and ignore",
         {"Disk?", {}, PromptButtons::AbortRetryIgnore, PromptIcon::Critical, 2},
         std::nullopt,
         QMessageBox::Ignore,
         PromptResult::Ignore},
        {"ok and cancel",
         {"Send?", {}, PromptButtons::OkCancel, PromptIcon::Question, 1},
         PromptResult::Cancel,
         QMessageBox::NoButton,
         PromptResult::Cancel},
        {"yes, no and cancel",
         {"Save?", {}, PromptButtons::YesNoCancel, PromptIcon::Question, 1},
         PromptResult::Cancel,
         QMessageBox::NoButton,
         PromptResult::Cancel},
        {"a notice",
         {"Done.", {}, PromptButtons::Ok, PromptIcon::Information, 1},
         PromptResult::Ok,
         QMessageBox::NoButton,
         PromptResult::Ok},
    };
    // Closes the box the way given; whether it stayed open.
    const auto tryToClose = [](QMessageBox& box, Way way) {
        const QPointer<QMessageBox> shown(&box); // a posted box is deleted on its close
        if (way == Way::WindowManager)
            EXPECT_TRUE(tmtest::closeByWindowManager(box));
        else
            tmtest::pressEscape(box);
        return shown && shown->isVisible();
    };
    for (const auto& c : cases)
        for (const Way way : {Way::WindowManager, Way::Escape}) {
            SCOPED_TRACE(std::string(c.name) +
                         (way == Way::WindowManager ? ", window manager's close" : ", Escape"));
            bool stayedOpen = false;
            tmtest::whenModalShown<QMessageBox>([&](QMessageBox* box) {
                stayedOpen = tryToClose(*box, way);
                if (stayedOpen && c.clicked != QMessageBox::NoButton)
                    box->button(c.clicked)->click();
                else if (stayedOpen)
                    box->done(0); // the test goes on to its failure
            });
            EXPECT_EQ(PromptService::current().message(c.request), c.answer) << "waited on";
            EXPECT_EQ(stayedOpen, !c.closedAs.has_value()) << "waited on";

            std::optional<PromptResult> posted;
            PostedMessages::current().post(c.request,
                                           [&posted](PromptResult answer) { posted = answer; });
            QMessageBox* box = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<QMessageBox*>(window);
                    shown && shown->isVisible() && shown->text() == c.request.text)
                    box = shown;
            ASSERT_NE(box, nullptr) << "the posted box is not shown";
            const bool closing = c.closedAs.has_value();
            EXPECT_EQ(tryToClose(*box, way), !closing) << "posted";
            EXPECT_EQ(posted, c.closedAs) << "posted";
            if (!closing) {
                box->button(c.clicked)->click();
                EXPECT_EQ(posted, c.answer) << "posted";
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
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
