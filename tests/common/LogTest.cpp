/*
 * Checks the log files' line formats, their permissions and what happens when a line cannot be
 * written, then the error box. Log tests write through the public functions under a clock the test
 * sets, and compare the files' text to the byte. Failures are provoked with real file permissions
 * and a file size limit, which are lifted again before the results are read. Box tests queue the
 * user's answers before the call that asks, then inspect the recorded messages.
 */
#include "common/Log.h"
#include "common/MainWindowStatus.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "support/FileAccessAsUser.h"
#include "support/FileSizeLimit.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace tally;
using tmtest::prompts;
using tmtest::testClock;

namespace {

QString logFile(const QString& name) {
    return tmtest::readTextFile(GetLogFileLocation() + "/" + name);
}

} // namespace

// The line ends in CR LF, and an hour of one digit gets one more space so that the texts line up.
TEST(LogLine, GeneralFormPadsHoursBelowTen) {
    testClock().set(QDateTime(QDate(2026, 3, 7), QTime(9, 59, 59)));
    WriteProgramLog("Session opened");
    testClock().set(QDateTime(QDate(2026, 3, 7), QTime(10, 0, 0)));
    WriteProgramLog("Session closed");
    EXPECT_EQ(logFile("TMProLog.log"), "3/7/26   9:59:59 AM    Session opened\r\n"
                                       "3/7/26  10:00:00 AM    Session closed\r\n");
}

// The padding goes by the 24-hour value: at ten past midnight the hour is 0, so the extra space is
// there although 12 is shown. The byte log has no date and gives the seconds since midnight
// instead: 10 minutes and half a second are 00600.50.
TEST(LogLine, ConcurrentInstanceGetsItsPrefixExceptInTheByteLog) {
    ProgramStatus.ConcurrentInstanceMode = true;
    testClock().set(QDateTime(QDate(2026, 3, 7), QTime(0, 10, 0, 500)));
    WriteErrorLog("x");
    WriteLogLine("\\ByteComm.log", "TX 41");
    EXPECT_EQ(logFile("ErrLog.log"), "3/7/26   12:10:00 AM    Tallymaker Pro: x\r\n");
    EXPECT_EQ(logFile("ByteComm.log"), "12:10:00 AM    00600.50   TX 41\r\n");
}

// 12:34:56.78 is 43200 + 2040 + 56.78 = 45296.78 seconds. The name is compared with its case, so
// the lower-case one is a separate file in the general form.
TEST(LogLine, ByteLogSecondsAndItsExactFileName) {
    testClock().set(QDateTime(QDate(2026, 3, 7), QTime(12, 34, 56, 780)));
    WriteLogLine("\\ByteComm.log", "b");
    WriteLogLine("\\bytecomm.log", "g");
    EXPECT_EQ(logFile("ByteComm.log"), "12:34:56 PM    45296.78   b\r\n");
    EXPECT_EQ(logFile("bytecomm.log"), "3/7/26  12:34:56 PM    g\r\n");
}

// A CR LF pair is dropped whole, while a lone CR or LF becomes a space. A text that imitates a
// stamped line therefore stays inside the line that carries it.
TEST(LogLine, StaysOneLineWhateverTheTextHolds) {
    WriteAppLog("a\r\nb");
    WriteAppLog("forged\n3/7/26  10:00:00 AM    line\rend");
    EXPECT_EQ(logFile("AppLog.log"),
              "12/14/26  8:00:00 PM    ab\r\n"
              "12/14/26  8:00:00 PM    forged 3/7/26  10:00:00 AM    line end\r\n");
}

TEST(LogLine, AppendsAndCreatesOnlyOneFolderLevel) {
    WriteProgramLog("one");
    WriteProgramLog("two");
    EXPECT_EQ(logFile("TMProLog.log").count("\r\n"), 2);

    // Two levels above Logs are missing, so the folder is not made; the line is lost without an
    // exception.
    const QString deep = tmtest::tempRoot() + "/missing/parent/Logs";
    SettingsStore::save(kSettingsApp, "Settings", "LogFileLocation", deep);
    WriteProgramLog("dropped");
    EXPECT_FALSE(QDir(deep).exists());
    EXPECT_FALSE(QDir(tmtest::tempRoot() + "/missing").exists());
}

TEST(LogLine, FilesAreTheOwnersAloneInAFolderOfTheOwnersOwn) {
    // The byte log holds player names and numbers, written without anybody asking.
    // The permission bits in octal, "600" for the owner's reading and writing alone.
    const auto mode = [](const QString& path) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return QString("missing");
        // The mask drops the file type and keeps the permission bits together with set-user-ID,
        // set-group-ID and sticky, so an unexpected special bit would show as a fourth digit.
        return QString::number(info.st_mode & 07777, 8);
    };
    const QString folder = GetLogFileLocation();
    // The folder must not exist yet, or its mode would not be the one the log gave it.
    ASSERT_FALSE(QDir(folder).exists());
    for (const char* name : {"\\ByteComm.log", "\\TMProLog.log", "\\NameLog.log"})
        WriteLogLine(name, "Smith 1234");
    EXPECT_EQ(mode(folder), "700");
    for (const char* name : {"ByteComm.log", "TMProLog.log", "NameLog.log"})
        EXPECT_EQ(mode(folder + "/" + name), "600") << name;

    tmtest::writeTextFile(folder + "/ErrLog.log", "written by an earlier version\r\n");
    // This makes the file 644. A mode passed when opening a file counts only if the file is
    // created, so an existing log has to be narrowed separately.
    QFile::setPermissions(folder + "/ErrLog.log", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup |
                                                      QFileDevice::ReadOther);
    WriteErrorLog("appended");
    EXPECT_EQ(mode(folder + "/ErrLog.log"), "600") << "an older, readable log is narrowed";
    EXPECT_EQ(logFile("ErrLog.log").count("\r\n"), 2);
}

// In the program's data folder the logs go only while it is this user's alone: with the folder
// open to others' writes, no line goes there (another user could have put a link in a log's
// place, or read it), and which folder and why is said once, in a box.
TEST(LogLine, NoLineGoesIntoADataFolderOthersMayWriteIn) {
    // Goes through while the folder is still the user's alone, so that the log exists and its
    // count can show that nothing was added.
    WriteProgramLog("written");
    const QString data = DataFolder();
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0777), 0);
    // One answer for two dropped lines in two different logs: the box is shown once for them all,
    // not once for each file.
    prompts().answerMessage(PromptResult::Ok);
    testing::internal::CaptureStderr();
    WriteProgramLog("dropped");
    WriteErrorLog("dropped as well");
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
    ASSERT_EQ(prompts().messages().size(), 1u);
    const QString told = prompts().messages()[0].text;
    EXPECT_TRUE(told.contains("The logs are not written")) << told.toStdString();
    EXPECT_TRUE(told.contains(data + ": others may rename what a folder on the way holds"))
        << told.toStdString();
    EXPECT_EQ(logFile("TMProLog.log").count("\r\n"), 1);
    EXPECT_FALSE(QFileInfo::exists(GetLogFileLocation() + "/ErrLog.log"));
}

// Log lines that cannot be written (a read-only folder, a full disk) are dropped, and that is said
// once where it is seen: in the main window's status bar, and on standard error without a
// display. Said again only when the writes fail again after one went through.
TEST(LogLine, ALogThatCannotBeWrittenIsSaidOnceWhereItIsSeen) {
    StatusPanelBar bar(nullptr, 7);
    StatusWidgetSet widgets;
    widgets.setMainWindowWidgets(&bar, nullptr);
    // Needs a name: an unnamed object would be destroyed at the end of this statement, and the
    // status bar uninstalled with it.
    const StatusWidgets::ScopedInstall installed(widgets);
    WriteErrorLog("written");
    const QString folder = GetLogFileLocation();
    const QString file = folder + "/ErrLog.log";
    // A log longer than what the test reads from standard error, which a limit of the log's size
    // then leaves room for.
    {
        QFile log(file);
        ASSERT_TRUE(log.open(QIODevice::Append));
        log.write(QByteArray(65536, '-') + "\r\n");
    }
    // Held as optionals so that a case's fail can start the restriction and its lift can end it,
    // as often as the loop needs.
    std::optional<tmtest::FileAccessAsUser> asUser;
    std::optional<tmtest::FileSizeLimit> limit;
    const struct {
        const char* name;
        std::function<void()> fail;
        std::function<void()> lift;
        QString reason;
    } cases[] = {
        {"read-only folder",
         [&] {
             // Both are needed: a read-only folder only prevents new files, and an existing log
             // could still be appended to. The permissions are changed before asUser begins and
             // restored after it has ended.
             QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             QFile::setPermissions(file, QFileDevice::ReadOwner);
             asUser.emplace();
         },
         [&] {
             asUser.reset();
             QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
             QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         },
         "Permission denied"},
        {"full disk", [&] { limit.emplace(QFileInfo(file).size()); }, [&] { limit.reset(); },
         "File too large"},
    };
    // The %1 stays open here and takes each case's reason below.
    const QString notice = "tmpro: The log files cannot be written (" + file +
                           ": %1). Log lines are lost until they can be written again.\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        c.fail();
        WriteErrorLog("dropped");
        WriteErrorLog("dropped as well");
        c.lift();
        // The cause is already lifted, yet the notice stays until a line has been written; the
        // next write clears the panel.
        EXPECT_TRUE(bar.panel(3)->text().startsWith("The log files cannot be written"));
        WriteErrorLog("written again");
        EXPECT_EQ(bar.panel(3)->text(), "");
        c.fail();
        WriteErrorLog("dropped again");
        c.lift();
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
        // Two notices for three lost lines: the first two fail in one spell, the third after a
        // write went through.
        EXPECT_EQ(said, QString(notice).arg(c.reason).repeated(2));
        EXPECT_FALSE(logFile("ErrLog.log").contains("dropped"));
        EXPECT_TRUE(logFile("ErrLog.log").endsWith("written again\r\n"));
        WriteErrorLog("written"); // not failing at the next case's start
    }
}

// The two step numbers go between the text and the error number; the form that takes a TmError
// leaves those fields out.
TEST(ErrorLogText, ShapesWithAndWithoutSteps) {
    EXPECT_EQ(ErrorLogText("ServerComTimer error", ErrorNumber::Overflow, "Overflow", 12, 3),
              "ServerComTimer error; ETID=12; LR_ETID=3; ErrNr=6; ErrDesc=Overflow");
    EXPECT_EQ(ErrorLogText("module=GetPagersForSection",
                           TmError(ErrorNumber::FileNotFound, "File not found")),
              "module=GetPagersForSection; ErrNr=53; ErrDesc=File not found");
}

TEST(ErrorBox, ShowsTheFullTextAndGoesOnWithYes) {
    prompts().answerMessage(PromptResult::Yes);
    ShowErrorMessage(-2147217900, "Syntax error", "frmMain", "ContinueSession; ETID=4");
    ASSERT_EQ(prompts().messages().size(), 1u);
    const MessageRequest& box = prompts().messages()[0];
    // The parts are separated by bare carriage returns, without line feeds.
    EXPECT_EQ(box.text, "An error has occurred. Please contact your Tallymaker supplier.\r\r"
                        "Error: -2147217900\r\rDescription: Syntax error\r\rForm: frmMain\r\r"
                        "Source: ContinueSession; ETID=4\r\r"
                        "Press Yes to continue. Press No to exit the program.");
    EXPECT_EQ(box.buttons, PromptButtons::YesNo);
    EXPECT_EQ(box.icon, PromptIcon::Critical);
    EXPECT_EQ(box.defaultButton, 1);
    EXPECT_EQ(tmtest::programEndCount(), 0);
}

TEST(ErrorBox, NoEndsTheProgram) {
    prompts().answerMessage(PromptResult::No);
    // Under the test harness the end of the program arrives as an exception, so the test can go on
    // and count it.
    EXPECT_THROW(ShowErrorMessage(5, "x", "f", "s"), tmtest::ProgramEnded);
    EXPECT_EQ(tmtest::programEndCount(), 1);
}

// The box offers no way to end the program and leaves out the description passed in. The two
// errors differ in their icon.
TEST(ErrorBox, PrinterErrorsOnlyInform) {
    prompts().answerMessage(PromptResult::Ok);
    prompts().answerMessage(PromptResult::Ok);
    ShowErrorMessage(ErrorNumber::PrinterError, "x", "f", "s");
    ShowErrorMessage(ErrorNumber::NoDefaultPrinter, "x", "f", "s");
    ASSERT_EQ(prompts().messages().size(), 2u);
    EXPECT_EQ(prompts().messages()[0].text,
              "There is a printer problem. Check your printer settings and try again.");
    EXPECT_EQ(prompts().messages()[0].icon, PromptIcon::Critical);
    EXPECT_EQ(prompts().messages()[1].icon, PromptIcon::Exclamation);
    EXPECT_EQ(prompts().messages()[1].buttons, PromptButtons::Ok);
    EXPECT_EQ(tmtest::programEndCount(), 0);
}
