// The disk's door: a read takes a regular file only, and never waits for a pipe or a device
// planted under a name the program reads; a wait for the disk on the window's thread runs on the
// thread of such work, and in place anywhere else.

#include "platform/DiskIo.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/ScratchFolder.h"
#include "platform/SettingsStore.h"
#include "platform/WindowWait.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tally;

namespace {

constexpr auto kNotRegular = "it is no regular file (a pipe or a device), which the program "
                             "neither reads nor writes";

void makeFifo(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

// Runs `read` on a thread of its own and waits for it a generous while: a read that waits for a
// pipe's peer fails the test rather than hanging it. The pipe at `fifo` is then opened at both
// ends and closed, which lets such a read or write end.
template <typename Result>
Result guarded(const std::function<Result()>& read, const QString& fifo) {
    std::future<Result> reading = std::async(std::launch::async, read);
    if (reading.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "waited for a peer of " << fifo.toStdString();
        const int peer =
            ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (peer >= 0)
            ::close(peer);
    }
    return reading.get();
}

struct Planted {
    const char* name;
    std::function<QString(const QString& root)> plant; // the path it is read at
    std::function<std::optional<GateFailure>(const QString& path, QByteArray& bytes)> read;
    const char* reason;
};

const Planted kPlanted[] = {
    {"a pipe at a settings file's path",
     [](const QString&) {
         SettingsStore::privateFolder();
         const QString path = SettingsStore::filePath("WTCP");
         makeFifo(path);
         return path;
     },
     [](const QString& path, QByteArray& bytes) { return TryReadFile(path, bytes, Links::Refuse); },
     kNotRegular},
    {"a pipe named as a profile",
     [](const QString& root) {
         makeFifo(root + "/club.ini");
         return root + "/club.ini";
     },
     [](const QString& path, QByteArray& bytes) { return TryReadFile(path, bytes, Links::Follow); },
     kNotRegular},
    {"a device named as a profile", [](const QString&) { return QStringLiteral("/dev/null"); },
     [](const QString& path, QByteArray& bytes) { return TryReadFile(path, bytes, Links::Follow); },
     kNotRegular},
    {"a folder named as a profile", [](const QString& root) { return root; },
     [](const QString& path, QByteArray& bytes) { return TryReadFile(path, bytes, Links::Follow); },
     "Is a directory"},
};

TEST(DiskIo, APipeADeviceOrAFolderAtAPathTheProgramReadsIsRefusedAtOnceAndSaidSo) {
    for (const Planted& planted : kPlanted) {
        SCOPED_TRACE(planted.name);
        const QString root = tmtest::tempRoot() + "/" + planted.name;
        ASSERT_TRUE(QDir().mkpath(root));
        const QString path = planted.plant(root);
        QByteArray bytes = "left from before";
        const auto failure =
            guarded<std::optional<GateFailure>>([&] { return planted.read(path, bytes); }, path);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->reason(), planted.reason);
        EXPECT_EQ(failure->errorNumber(), ErrorNumber::PathFileAccess);
        EXPECT_EQ(bytes, QByteArray());
    }
    // The settings store reads the pipe at its file's path as no file: the default stands, and
    // the box that says so, asked for on another thread, is posted by the window's.
    tmtest::prompts().answerMessage(PromptResult::Ok);
    EXPECT_EQ(
        guarded<QString>([] { return SettingsStore::get("WTCP", "Options", "Language", "kept"); },
                         SettingsStore::filePath("WTCP")),
        "kept");
    EXPECT_TRUE(tmtest::prompts().messages().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.contains(kNotRegular));
}

// The log and the program's private files are written as the program's own, and a file the
// program makes when missing (an ini file, the stand-in line's name) is made as a file: a pipe at
// the name is refused whether or not a reader has it open, and nothing waits for one.
TEST(DiskIo, APipeAtAPathTheProgramWritesIsRefusedWithOrWithoutAReader) {
    const QString path = tmtest::tempRoot() + "/tmpro.log";
    makeFifo(path);
    const auto write = [&path] { return AppendToPrivateFile(path, "a line\n"); };
    const auto alone = guarded<std::optional<GateFailure>>(write, path);
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(alone->reason(), kNotRegular);
    const auto make = [&path] { return CreateFileIfMissing(path, Links::Follow); };
    const auto madeAlone = guarded<std::optional<GateFailure>>(make, path);
    ASSERT_TRUE(madeAlone.has_value());
    EXPECT_EQ(madeAlone->reason(), kNotRegular);

    const int reader =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const auto read = guarded<std::optional<GateFailure>>(
        [&path] { return WriteNewPrivateFile(path, "key"); }, path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->reason(), kNotRegular);
    const auto made = guarded<std::optional<GateFailure>>(make, path);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->reason(), kNotRegular);
    char got = 0;
    EXPECT_EQ(::read(reader, &got, 1), 0) << "written into the pipe";
    ::close(reader);
}

TEST(DiskIo, TheScratchFolderReadsAndWritesItsRegularFilesOnly) {
    const ScratchFolder scratch(tmtest::tempRoot(), "disk-");
    ASSERT_TRUE(scratch.isValid());
    ASSERT_FALSE(scratch.write("settings.ini", "[Options]\nLanguage=2\n"));
    makeFifo(scratch.filePath("planted"));
    QByteArray bytes;
    EXPECT_FALSE(scratch.read("settings.ini", bytes));
    EXPECT_EQ(bytes, "[Options]\nLanguage=2\n");
    const auto failure = guarded<std::optional<GateFailure>>(
        [&] { return scratch.read("planted", bytes); }, scratch.filePath("planted"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason(), kNotRegular);
    const auto written = guarded<std::optional<GateFailure>>(
        [&] { return scratch.write("planted", "a line\n"); }, scratch.filePath("planted"));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->reason(), kNotRegular);
}

// On the window's thread the wait for the disk runs on the one thread of such work; anywhere
// else, that thread included, in place, so the thread never waits for itself.
TEST(DiskIo, AWaitForTheDiskLeavesOnlyTheWindowsThread) {
    const auto ranOn = [] {
        std::thread::id where;
        RunDiskWait([&where] { where = std::this_thread::get_id(); });
        return where;
    };
    const std::thread::id window = std::this_thread::get_id();
    const std::thread::id workThread = ranOn();
    EXPECT_NE(workThread, window);

    std::thread::id otherThread;
    std::thread::id ranThere;
    std::thread([&] {
        otherThread = std::this_thread::get_id();
        ranThere = ranOn();
    }).join();
    EXPECT_EQ(ranThere, otherThread);

    std::thread::id nested;
    WindowWait::runElsewhere(WaitKind::ReadPass, [&] { nested = ranOn(); });
    EXPECT_EQ(nested, workThread);
}

// The sync's failure is the sync's own, though it ran on another thread.
TEST(DiskIo, AFailedSyncGivesItsOwnError) {
    EXPECT_EQ(MakeDurable(-1), EBADF);
}

} // namespace
