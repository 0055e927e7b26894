// The locks' door: a lock is tried without waiting; the settings writers' turn waits for another
// holder within a bound, on the window's thread as a wait of the window, and a write that does
// not get its turn fails, saying so, with the file as it was.

#include "platform/FileLock.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/LongStep.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/WindowWait.h"
#include "support/TestHarness.h"

#include <QFile>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tally;
using namespace std::chrono_literals;

namespace {

// A descriptor of its own of `path`: flock's locks belong to an open file, so each is another
// holder, as another program would be.
class OpenFile {
public:
    explicit OpenFile(const QString& path)
        : m_path(path), m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_GE(m_fd, 0) << path.toStdString();
    }
    ~OpenFile() { release(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return m_fd; }
    // Takes the lock as another program does, behind the door's back.
    void hold() const { ASSERT_EQ(::flock(m_fd, LOCK_EX | LOCK_NB), 0) << std::strerror(errno); }
    bool locked() const {
        const OpenFile other(m_path);
        return ::flock(other.m_fd, LOCK_EX | LOCK_NB) != 0;
    }
    void release() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd;
};

TEST(FileLock, ATryTakesAFreeLockAndNeverWaitsForAHeldOne) {
    const QString path = tmtest::tempRoot() + "/running.lock";
    QFile(path).open(QIODevice::WriteOnly);
    OpenFile other(path);
    other.hold();
    const OpenFile mine(path);
    EXPECT_EQ(TryLockFile(mine.fd()), EWOULDBLOCK);
    EXPECT_EQ(LockFileWithin(mine.fd(), WaitKind::SettingsTurn, 0ms), EWOULDBLOCK);
    other.release();
    EXPECT_EQ(TryLockFile(mine.fd()), 0);
    const OpenFile third(path);
    EXPECT_EQ(TryLockFile(third.fd()), EWOULDBLOCK) << "the lock taken is held";
    EXPECT_EQ(TryLockFile(-1), EBADF);
}

// While another holds the folder's lock the window paints and its timers fire, but the main
// loop's ticks wait; once the other lets go, the turn is taken.
TEST(FileLock, OnTheWindowsThreadATurnHeldElsewhereIsWaitedForWhileTheWindowRuns) {
    const QString folder = tmtest::tempRoot();
    OpenFile other(folder);
    other.hold();
    QStringList seenInside;
    QTimer::singleShot(0, &tmtest::testScope(), [&] {
        seenInside << LongStep::current() << QString::number(LongStep::ticksHeld());
        other.release();
    });
    const FolderTurn turn(folder);
    EXPECT_TRUE(turn.taken());
    EXPECT_EQ(seenInside, QStringList({"the wait for the settings folder's lock", "1"}));
    EXPECT_TRUE(OpenFile(folder).locked());
}

TEST(FileLock, ATurnHeldElsewhereThroughTheBoundIsRefusedOnAnyThread) {
    const QString folder = tmtest::tempRoot();
    OpenFile other(folder);
    other.hold();
    const auto refusal = [&folder] {
        const FolderTurn turn(folder, 50ms);
        return std::make_pair(turn.taken(), turn.error());
    };
    EXPECT_EQ(refusal(), std::make_pair(false, EWOULDBLOCK)) << "the window's thread";
    EXPECT_EQ(std::async(std::launch::async, refusal).get(), std::make_pair(false, EWOULDBLOCK))
        << "another thread";
    other.release();
    EXPECT_TRUE(FolderTurn(folder, 0ms).taken());
}

// A save waits for its turn and is written once it has it; a save that does not get it within
// the bound fails, naming the file and the reason, and the file and its settings stay as they
// were.
TEST(SettingsTurn, ASaveWaitsForItsTurnAndFailsWithoutItLeavingTheFileAsItWas) {
    SettingsStore::save("WTCP", "Options", "Language", "1");
    const QString path = SettingsStore::filePath("WTCP");
    const QByteArray before = tmtest::readTextFile(path).toUtf8();
    OpenFile other(SettingsStore::privateFolder());
    other.hold();

    try {
        SettingsStore::save("WTCP", "Options", "Language", "2");
        ADD_FAILURE() << "saved without the turn";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::PathFileAccess);
        EXPECT_EQ(error.description(), "Path/File access error: the settings file " + path +
                                           " cannot be written: another program holds the "
                                           "settings folder's lock");
    }
    EXPECT_EQ(tmtest::readTextFile(path).toUtf8(), before);
    EXPECT_EQ(SettingsStore::get("WTCP", "Options", "Language"), "1");

    QTimer::singleShot(0, &tmtest::testScope(), [&other] { other.release(); });
    SettingsStore::save("WTCP", "Options", "Language", "3");
    EXPECT_EQ(SettingsStore::get("WTCP", "Options", "Language"), "3");
}

} // namespace
