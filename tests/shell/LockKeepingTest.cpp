// The locks in the folder where the copies of the user meet are kept while the program runs: a
// cleaner that empties the folder leaves them missing only until the next check, which takes
// them again; a folder put in its place that the start-up would refuse (a link leading
// elsewhere, another user's folder) gets nothing made in it, and the director is told once.

#include "common/LockKeeping.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "pager/PagerHandOver.h"
#include "platform/FileGate.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/RunningHold.h"
#include "platform/SingleCopyLock.h"
#include "platform/serial/DeviceHold.h"
#include "platform/serial/DevicePort.h"
#include "shell/CommandLine.h"
#include "shell/PartnerInstance.h"
#include "shell/StartUp.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tally;
using namespace tmtest;

namespace {

// What the program's own tool says of the running copy: 0 one runs, 1 none, 2 no folder.
int runningCopy() {
    QProcess tool;
    tool.start(QCoreApplication::applicationDirPath() + "/tm-running-copy");
    EXPECT_TRUE(tool.waitForFinished(30000));
    return tool.exitCode();
}

// Whether another process finds the lock file `path` locked, asked with flock(1).
bool lockedFromOutside(const QString& path) {
    QProcess tool;
    tool.start("flock", {"--nonblock", "--conflict-exit-code", "9", path, "true"});
    EXPECT_TRUE(tool.waitForFinished(30000));
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 9;
}

// A pseudo-terminal, the far side of a serial device the program opens; closed as this goes.
struct PseudoTerminal {
    PseudoTerminal() : master(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            device = QString::fromLocal8Bit(::ptsname(master));
    }
    ~PseudoTerminal() {
        if (master >= 0)
            ::close(master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    int master;
    QString device;
};

QString errorLog() {
    return readTextFile(GetLogFileLocation() + "/ErrLog.log");
}

} // namespace

// The single-copy lock, a serial port's lock and the concurrent instance's lock of its session,
// the folder of all three emptied: the program's tool sees the running copy before the check and
// after it, and after it another process finds each lock file held again.
TEST(LockKeeping, AnEmptiedMeetingFolderKeepsEveryLockAfterTheCheck) {
    std::unique_ptr<SingleCopyLock> copy;
    ASSERT_TRUE(AdmitThisCopy(CommandLine::parse({}), copy));
    ASSERT_NE(copy, nullptr);
    const PseudoTerminal terminal;
    ASSERT_FALSE(terminal.device.isEmpty());
    DevicePort port(terminal.device);
    port.open();
    struct stat device {};
    ASSERT_EQ(::stat(QFile::encodeName(terminal.device).constData(), &device), 0);
    const QString session = tempRoot() + "/club.tsd";
    std::unique_ptr<RunningHold> partner;
    ASSERT_TRUE(AdmitPartner(CommandLine::parse({"/f:[" + session + "]", "/pa"}), partner));
    ASSERT_NE(partner, nullptr);
    const QStringList locks{InstanceLockPath(), DeviceHold::lockFileFor(device.st_rdev),
                            PartnerLockPath(session)};
    for (const QString& lock : locks)
        ASSERT_TRUE(lockedFromOutside(lock)) << lock.toStdString();
    ASSERT_EQ(runningCopy(), 0);

    ASSERT_TRUE(QDir(PrivateRunFolder().path).removeRecursively());
    // No gap before the check: the running copy's mark stays where no cleaner of files reaches.
    EXPECT_EQ(runningCopy(), 0);

    LockKeeping keeping;
    keeping.check();
    EXPECT_EQ(runningCopy(), 0);
    for (const QString& lock : locks) {
        EXPECT_TRUE(lockedFromOutside(lock)) << lock.toStdString();
        EXPECT_EQ(
            errorLog().count("The lock " + lock + " went while the program ran; it is taken again"),
            1)
            << errorLog().toStdString();
    }
    EXPECT_EQ(QFileInfo(PrivateRunFolder().path).permissions() & 0x0077, 0);
    // A second copy is refused as before, and told so.
    std::unique_ptr<SingleCopyLock> second;
    prompts().answerMessage(PromptResult::Ok);
    EXPECT_FALSE(AdmitThisCopy(CommandLine::parse({}), second));
    EXPECT_TRUE(prompts().messages().back().text.contains("already"))
        << prompts().messages().back().text.toStdString();
    // A check with nothing gone changes nothing.
    keeping.check();
    EXPECT_EQ(errorLog().count("taken again"), 3);
    EXPECT_EQ(prompts().messages().size(), 1u);
}

// The meeting folder emptied again and again, and a second copy asking at once each time: before
// any check took the locks again, and while the second copy itself, or the check, makes the
// folder again. None is admitted, and the program's tool, another process, sees the running
// copy every time.
TEST(LockKeeping, AnEmptiedMeetingFolderAdmitsNoSecondCopyAtAnyMoment) {
    std::unique_ptr<SingleCopyLock> copy;
    ASSERT_TRUE(AdmitThisCopy(CommandLine::parse({}), copy));
    ASSERT_NE(copy, nullptr);
    LockKeeping keeping;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(QDir(PrivateRunFolder().path).removeRecursively());
        if (round % 4 == 1)
            keeping.check(); // the folder made again by the check first
        if (round % 8 == 0) {
            EXPECT_EQ(runningCopy(), 0);
        }
        std::unique_ptr<SingleCopyLock> second;
        prompts().answerMessage(PromptResult::Ok);
        EXPECT_FALSE(AdmitThisCopy(CommandLine::parse({}), second));
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(prompts().messages().back().text, GetText(1048));
        if (round % 2 == 0)
            keeping.check();
    }
    // Given up, the lock admits the next copy at once.
    copy.reset();
    std::unique_ptr<SingleCopyLock> next;
    EXPECT_TRUE(AdmitThisCopy(CommandLine::parse({}), next));
    EXPECT_NE(next, nullptr);
}

// A lock that cannot be taken again (another holds the file at its name now) is logged and told
// once, however often the check meets it: the log in English, the box in the director's
// language.
TEST(LockKeeping, ALockThatCannotBeTakenAgainIsToldOnce) {
    ProgramStatus.CurrentLanguage = German;
    std::unique_ptr<SingleCopyLock> copy;
    ASSERT_TRUE(AdmitThisCopy(CommandLine::parse({}), copy));
    ASSERT_TRUE(QDir(PrivateRunFolder().path).removeRecursively());
    // Another holder takes the file made again at the lock's name.
    FileHandle other;
    ASSERT_FALSE(OpenLockFile(InstanceLockPath(), true, other));
    ASSERT_EQ(TryLockFile(other.get()), 0);
    prompts().answerMessage(PromptResult::Ok);
    LockKeeping keeping;
    for (int check = 0; check < 4; ++check)
        keeping.check();
    const QString lost = "The lock " + InstanceLockPath() + " went while the program ran and "
                         "cannot be taken again";
    EXPECT_EQ(errorLog().count(lost), 1) << errorLog().toStdString();
    ASSERT_EQ(prompts().messages().size(), 1u);
    const QString told = GetText(1729).section("%2", 0, 0).arg(InstanceLockPath());
    EXPECT_TRUE(prompts().messages()[0].text.startsWith(told))
        << prompts().messages()[0].text.toStdString();
    EXPECT_FALSE(told.startsWith("The lock"));
}

namespace {

struct Replacement {
    const char* name;
    // Puts something in place of the removed folder `run`, leading to or being `elsewhere` when
    // that is given; gives the folder where whatever went through it would land.
    std::function<QString(const QString& run, const QString& elsewhere)> put;
    bool needsRoot; // it gives a folder to another owner
};

class AFolderInPlaceOfTheMeetingFolder : public testing::TestWithParam<Replacement> {};

void giveToNobody(const QString& folder) {
    EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
}

QString linkTo(const QString& run, const QString& elsewhere) {
    EXPECT_TRUE(QFile::link(elsewhere, run));
    return elsewhere;
}

} // namespace

// The folder where the copies meet is replaced: neither the single-copy lock nor the pager's
// lock and socket are made through what stands there, and the director is told once, however
// often the checks run.
TEST_P(AFolderInPlaceOfTheMeetingFolder, GetsNothingMadeInItAndIsToldOnce) {
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another owner needs root";
    std::unique_ptr<SingleCopyLock> copy;
    ASSERT_TRUE(AdmitThisCopy(CommandLine::parse({}), copy));
    ASSERT_NE(copy, nullptr);
    PagerHandOver pager(PrivateRunFolder);
    ASSERT_EQ(pager.settle(), PagerHandOver::Part::Owner);
    ASSERT_FALSE(pager.alone());
    const QString run = PrivateRunFolder().path;
    const QString elsewhere = tempRoot() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir(run).removeRecursively());
    const QString reached = GetParam().put(run, elsewhere);

    prompts().answerMessage(PromptResult::Ok); // one box
    LockKeeping keeping;
    for (int check = 0; check < 3; ++check) {
        keeping.check();
        testClock().advanceMs(PagerHandOver::kListenCheckMs);
        pager.keepListening();
    }
    EXPECT_TRUE(
        QDir(reached)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)
            .isEmpty());
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_TRUE(
        prompts().messages()[0].text.startsWith("A folder of the program's is not used (" + run))
        << prompts().messages()[0].text.toStdString();
    EXPECT_TRUE(prompts().messages()[0].text.contains("Nothing keeps a second copy"));
    EXPECT_EQ(
        errorLog().count("Pager hand-over: the lock " + pager.lockPath() + " cannot be kept ("), 1)
        << errorLog().toStdString();
    // A refused folder is no lock lost.
    EXPECT_FALSE(errorLog().contains("cannot be taken again")) << errorLog().toStdString();
    EXPECT_NE(runningCopy(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    LockKeeping, AFolderInPlaceOfTheMeetingFolder,
    testing::Values(Replacement{"LinkToAFolderOfTheUsers", linkTo, false},
                    Replacement{"LinkToAFolderOfAnotherUser",
                                [](const QString& run, const QString& elsewhere) {
                                    giveToNobody(elsewhere);
                                    return linkTo(run, elsewhere);
                                },
                                true},
                    Replacement{"FolderOfAnotherUser",
                                [](const QString& run, const QString&) {
                                    EXPECT_TRUE(QDir().mkpath(run));
                                    giveToNobody(run);
                                    return run;
                                },
                                true}),
    [](const testing::TestParamInfo<Replacement>& param) { return std::string(param.param.name); });
