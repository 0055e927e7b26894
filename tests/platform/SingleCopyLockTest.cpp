#include "platform/SingleCopyLock.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tally;

namespace {

// One copy holds the lock while it runs, however it ends: a second is kept out while the first
// runs, and a copy killed at any step keeps no one out after it. A copy that ends in order
// removes the file.
TEST(SingleCopyLock, OnlyARunningCopyKeepsTheNextOut) {
    const QString path = tmtest::tempRoot() + "/tallymaker-control.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t running = ::fork();
    if (running == 0) {
        const SingleCopyLock lock(path);
        const char taken = lock.isTaken() ? 1 : 0;
        if (::write(ready[1], &taken, 1) != 1)
            ::_exit(3);
        ::pause(); // until it is killed
        ::_exit(0);
    }
    ::close(ready[1]);
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(taken, 1);
    {
        SingleCopyLock second(path);
        EXPECT_FALSE(second.isTaken());
        EXPECT_TRUE(second.heldByAnotherCopy());
        second.release(); // not taken: the running copy's file stays
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    ASSERT_EQ(::kill(running, SIGKILL), 0);
    ASSERT_EQ(::waitpid(running, nullptr, 0), running);

    SingleCopyLock next(path);
    EXPECT_TRUE(next.isTaken());
    const SingleCopyLock inThisProcess(path);
    EXPECT_FALSE(inThisProcess.isTaken());
    EXPECT_TRUE(inThisProcess.heldByAnotherCopy());
    next.release();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(SingleCopyLock(path).isTaken());
}

// A lock file that cannot be the program's own is no copy running: the reason is said and what
// the name reaches is left as it is.
TEST(SingleCopyLock, ALockFileThatIsNotTheProgramsOwnIsAProblemNotACopy) {
    const QString root = tmtest::tempRoot();
    tmtest::writeTextFile(root + "/theirs", "theirs");
    ASSERT_EQ(::symlink(QFile::encodeName(root + "/theirs").constData(),
                        QFile::encodeName(root + "/link.lock").constData()),
              0);
    QDir().mkpath(root + "/folder.lock");
    const struct {
        const char* name;
        const char* problem;
    } cases[] = {
        {"link.lock", "it is a symbolic link, which the program does not follow here"},
        {"folder.lock", "a folder stands at its path"},
        {"missing/any.lock", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SingleCopyLock lock(root + "/" + c.name);
        EXPECT_FALSE(lock.isTaken());
        EXPECT_FALSE(lock.heldByAnotherCopy());
        EXPECT_EQ(lock.problem(), c.problem);
    }
    EXPECT_TRUE(QFileInfo(root + "/link.lock").isSymLink());
    EXPECT_EQ(tmtest::readTextFile(root + "/theirs"), "theirs");
}

} // namespace
