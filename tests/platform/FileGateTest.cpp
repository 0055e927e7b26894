#include "platform/FileGate.h"
#include "platform/Error.h"
#include "platform/HeldFiles.h"
#include "platform/db/Database.h"
#include "support/SessionLocks.h"
#include "support/SourceCheck.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tally;

namespace {

mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void makeSymlink(const QString& target, const QString& name) {
    ::unlink(QFile::encodeName(name).constData());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()),
              0);
}

// The /proc/self/fd path of this process's descriptor of `path`.
QString descriptorPathOf(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::System | QDir::Files)) {
        const QString entry = "/proc/self/fd/" + fd;
        if (QFileInfo(entry).symLinkTarget() == canonical)
            return entry;
    }
    return {};
}

// A road of the gate taken on one name.
struct Road {
    const char* road;
    std::function<std::optional<GateFailure>(const QString&)> take;
    bool movesNameOnly; // moves or removes the name itself, never opening what it names
};

// An open session: a database in write-ahead-log mode held by this process, and every other
// name that reaches its file.
class HeldSession : public ::testing::Test {
protected:
    const QString m_root = tmtest::tempRoot();
    const QString m_path = m_root + "/open.tsd";
    db::Database m_session = db::Database::create(m_path);

    void SetUp() override {
        m_session.execute(QStringLiteral("CREATE TABLE Results (ID INTEGER PRIMARY KEY)"));
        m_session.execute(QStringLiteral("INSERT INTO Results (ID) VALUES (7)"));
        ASSERT_TRUE(tmtest::HoldsDatabaseLocks(m_path));
    }

    // Each name of the session's file, made anew.
    std::vector<std::pair<const char*, QString>> names() {
        const QString hard = m_root + "/hard.cfg";
        ::unlink(QFile::encodeName(hard).constData());
        EXPECT_EQ(
            ::link(QFile::encodeName(m_path).constData(), QFile::encodeName(hard).constData()), 0);
        const QString descriptor = descriptorPathOf(m_path);
        EXPECT_FALSE(descriptor.isEmpty());
        makeSymlink(m_path, m_root + "/link.cfg");
        makeSymlink(descriptor, m_root + "/fd.cfg");
        return {{"the file itself", m_path},
                {"its log", m_path + "-wal"},
                {"a symbolic link", m_root + "/link.cfg"},
                {"a hard link", hard},
                {"a /proc/self/fd path", descriptor},
                {"a link to that path", m_root + "/fd.cfg"}};
    }

    // Every road of the gate that takes a name, `plain` a plain file of the test's own.
    std::vector<Road> everyRoad(const QString& plain) {
        return {
            {"read a file the director named",
             [](const QString& name) {
                 QByteArray bytes;
                 return TryReadFile(name, bytes, Links::Follow);
             },
             false},
            {"read a file of the program's",
             [](const QString& name) {
                 QByteArray bytes;
                 return TryReadFile(name, bytes, Links::Refuse);
             },
             false},
            {"make a file when missing",
             [](const QString& name) { return CreateFileIfMissing(name, Links::Follow); }, false},
            {"append a log line",
             [](const QString& name) { return AppendToPrivateFile(name, "a line\r\n"); }, false},
            {"write a new private file",
             [](const QString& name) { return WriteNewPrivateFile(name, "key"); }, false},
            {"copy from",
             [this](const QString& name) {
                 return CopyFile(name, m_root + "/copy.tsd", true, Links::Follow);
             },
             false},
            {"copy over",
             [plain](const QString& name) { return CopyFile(plain, name, true, Links::Follow); },
             false},
            {"rename over", [plain](const QString& name) { return RenameFile(plain, name); }, false},
            {"link", [this](const QString& name) { return LinkFile(name, m_root + "/second"); }, false},
            {"rename away", [this](const QString& name) { return RenameFile(name, m_root + "/moved"); },
             false},
            {"remove", [](const QString& name) { return RemoveFile(name); }, true},
            {"open as the program's lock file",
             [](const QString& name) {
                 FileHandle lock;
                 return OpenLockFile(name, true, lock);
             },
             false},
            {"open as a database named from outside",
             [](const QString& name) -> std::optional<GateFailure> {
                 try {
                     db::Database::openUnlessHeld(name);
                 } catch (const TmError& error) {
                     if (error.number() == ErrorNumber::FileInUse)
                         return GateFailure{0, true};
                 }
                 return std::nullopt;
             },
             false},
        };
    }
};

// Every road refuses every name of the open session: the file, its log and its index keep their
// bytes, mode and links, and the program keeps its locks. Only a road that moves a symbolic
// link's own name away may go on, and the session is untouched then too.
TEST_F(HeldSession, EveryRoadRefusesEveryNameOfTheOpenSession) {
    const QString plain = m_root + "/plain.txt";
    const std::vector<Road> roads = everyRoad(plain);
    for (const auto& road : roads) {
        for (const auto& [what, name] : names()) {
            SCOPED_TRACE(std::string(road.road) + ", " + what);
            tmtest::writeTextFile(plain, "plain");
            const tmtest::FileStatus file = tmtest::StatusOf(m_path);
            const tmtest::FileStatus log = tmtest::StatusOf(m_path + "-wal");
            const tmtest::FileStatus index = tmtest::StatusOf(m_path + "-shm");
            const bool linkName = QFileInfo(name).isSymLink();
            const std::optional<GateFailure> failure = road.take(name);
            if (!(road.movesNameOnly && linkName && !name.startsWith("/proc/"))) {
                EXPECT_TRUE(failure.has_value());
            }
            EXPECT_TRUE(tmtest::StatusOf(m_path) == file);
            EXPECT_TRUE(tmtest::StatusOf(m_path + "-wal") == log);
            EXPECT_TRUE(tmtest::StatusOf(m_path + "-shm") == index);
            EXPECT_FALSE(QFileInfo::exists(m_root + "/copy.tsd"));
            EXPECT_FALSE(QFileInfo::exists(m_root + "/second"));
            ASSERT_TRUE(tmtest::HoldsDatabaseLocks(m_path));
            ::unlink(QFile::encodeName(m_root + "/moved").constData());
        }
    }
    db::Recordset rows = m_session.openForwardOnly(QStringLiteral("SELECT ID FROM Results"));
    EXPECT_EQ(rows["ID"].toInt32(), 7);
}

// No road waits for the peer of a pipe put at the name it takes: each opens what it reads, writes
// or makes without waiting and refuses anything but a regular file, and a road that only moves or
// removes the name moves it. Every road of the gate is here, each with its outcome written out.
TEST_F(HeldSession, NoRoadWaitsForThePeerOfAPipeAtTheName) {
    const QString notRegular = QStringLiteral(
        "it is no regular file (a pipe or a device), which the program neither reads nor writes");
    const std::map<std::string, QString> outcome = {
        {"read a file the director named", notRegular},
        {"read a file of the program's", notRegular},
        {"make a file when missing", notRegular},
        {"append a log line", notRegular},
        {"write a new private file", notRegular},
        {"copy from", notRegular},
        {"copy over", QString()},   // the pipe's name now names the copy
        {"rename over", QString()}, // likewise the plain file
        {"link", QString()},
        {"rename away", QString()},
        {"remove", QString()},
        {"open as the program's lock file", notRegular},
        {"open as a database named from outside", QString()}, // refused as no database file
    };
    const QString plain = m_root + "/plain.txt";
    const QString pipe = m_root + "/pipe.cfg";
    const QByteArray native = QFile::encodeName(pipe);
    const std::vector<Road> roads = everyRoad(plain);
    EXPECT_EQ(roads.size(), outcome.size());
    for (const Road& road : roads) {
        SCOPED_TRACE(road.road);
        ASSERT_EQ(outcome.count(road.road), 1U) << "no outcome written out for the road";
        tmtest::writeTextFile(plain, "plain");
        ::unlink(native.constData());
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        std::future<std::optional<GateFailure>> taking =
            std::async(std::launch::async, [&road, &pipe] { return road.take(pipe); });
        if (taking.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
            // A guard, not a measure: a road that waits fails the test instead of hanging it. A
            // peer that comes, writes a byte and goes lets a waiting open or read end.
            ADD_FAILURE() << "waited for a peer of the pipe";
            const int peer = ::open(native.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (peer >= 0) {
                [[maybe_unused]] const ssize_t put = ::write(peer, "x", 1);
                ::close(peer);
            }
        }
        const std::optional<GateFailure> failure = taking.get();
        EXPECT_EQ(failure ? failure->reason() : QString(), outcome.at(road.road));
        for (const char* left : {"/second", "/moved", "/copy.tsd"})
            ::unlink(QFile::encodeName(m_root + left).constData());
    }
    ASSERT_TRUE(tmtest::HoldsDatabaseLocks(m_path));
}

// The refusal is an error that says what failed, on which file: 3045, file in use.
TEST_F(HeldSession, ARefusedReadNamesTheFileAndTheReason) {
    const QString link = m_root + "/profile.cfg";
    makeSymlink(m_path, link);
    QByteArray bytes;
    const auto failure = TryReadFile(link, bytes, Links::Follow);
    ASSERT_TRUE(failure);
    try {
        RaiseGateFailure(*failure, "read", link, "LoadProfile");
        FAIL() << "raised nothing";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::FileInUse);
        EXPECT_TRUE(error.description().contains(link));
        EXPECT_TRUE(error.description().contains("the program has it open"));
    }
    EXPECT_TRUE(tmtest::HoldsDatabaseLocks(m_path));
}

// A name the program chose is never gone through when someone made it a link: not to read, not
// to write, not to make the file it points at. A name the director gave is.
TEST(FileGate, ALinkInAPlaceThatIsTheProgramsIsNotFollowed) {
    const QString root = tmtest::tempRoot();
    const QString theirs = root + "/theirs.txt";
    tmtest::writeTextFile(theirs, "theirs");
    makeSymlink(theirs, root + "/link.log");
    makeSymlink(root + "/nowhere.txt", root + "/dangling.log");
    QByteArray bytes;
    const struct {
        const char* road;
        std::function<std::optional<GateFailure>(const QString&)> take;
    } roads[] = {
        {"read", [&](const QString& name) { return TryReadFile(name, bytes, Links::Refuse); }},
        {"append", [](const QString& name) { return AppendToPrivateFile(name, "line\r\n"); }},
        {"write new", [](const QString& name) { return WriteNewPrivateFile(name, "new"); }},
        {"make", [](const QString& name) { return CreateFileIfMissing(name, Links::Refuse); }},
    };
    for (const auto& road : roads) {
        for (const QString& name : {root + "/link.log", root + "/dangling.log"}) {
            SCOPED_TRACE(std::string(road.road) + " " + name.toStdString());
            const std::optional<GateFailure> failure = road.take(name);
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->systemError, ELOOP);
            EXPECT_EQ(bytesOf(theirs), "theirs");
            EXPECT_FALSE(QFileInfo::exists(root + "/nowhere.txt"));
        }
    }
    EXPECT_FALSE(TryReadFile(root + "/link.log", bytes, Links::Follow).has_value());
    EXPECT_EQ(bytes, "theirs");
}

// A file of the program's own that has another name (a hard link someone made, perhaps to a file
// not open yet) is neither appended to nor replaced, and keeps its mode: nothing is written or
// narrowed before the refusal.
TEST(FileGate, AFileWithOtherNamesIsNotWrittenAsTheProgramsOwn) {
    const QString root = tmtest::tempRoot();
    const QString theirs = root + "/theirs.tsd";
    tmtest::writeTextFile(theirs, "theirs");
    ::chmod(QFile::encodeName(theirs).constData(), 0664);
    ASSERT_EQ(::link(QFile::encodeName(theirs).constData(),
                     QFile::encodeName(root + "/TMProLog.log").constData()),
              0);
    const struct {
        const char* road;
        std::function<std::optional<GateFailure>(const QString&)> take;
    } roads[] = {
        {"append", [](const QString& name) { return AppendToPrivateFile(name, "line\r\n"); }},
        {"write new", [](const QString& name) { return WriteNewPrivateFile(name, "new"); }},
        {"replace", [](const QString& name) { return ReplacePrivateFile(name, "new"); }},
        {"check", [](const QString& name) { return CheckOwnFileName(name); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        const std::optional<GateFailure> failure = road.take(root + "/TMProLog.log");
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->systemError, EMLINK);
        EXPECT_TRUE(failure->reason().contains("other names")) << failure->reason().toStdString();
        EXPECT_EQ(bytesOf(theirs), "theirs");
        EXPECT_EQ(modeOf(theirs), 0664u);
    }
    EXPECT_FALSE(CheckOwnFileName(theirs + ".missing").has_value());
}

// A log is the owner's alone: made 0600, one left open to others narrowed, and each line added
// at the end.
TEST(FileGate, AppendingKeepsWhatIsThereAndTheFileTheOwnersAlone) {
    const QString log = tmtest::tempRoot() + "/TMProLog.log";
    ASSERT_FALSE(AppendToPrivateFile(log, "one\r\n").has_value());
    EXPECT_EQ(modeOf(log), 0600u);
    ::chmod(QFile::encodeName(log).constData(), 0644);
    ASSERT_FALSE(AppendToPrivateFile(log, "two\r\n").has_value());
    EXPECT_EQ(modeOf(log), 0600u);
    EXPECT_EQ(bytesOf(log), "one\r\ntwo\r\n");
}

// A copy never replaces a file it was told to keep, and one it replaces is whole, with the
// source's mode and writable by its owner; nothing is left beside it.
TEST(FileGate, ACopyKeepsOrReplacesWholly) {
    const QString root = tmtest::tempRoot();
    tmtest::writeTextFile(root + "/source", "new");
    ::chmod(QFile::encodeName(root + "/source").constData(), 0440);
    tmtest::writeTextFile(root + "/target", "old");
    const std::optional<GateFailure> kept =
        CopyFile(root + "/source", root + "/target", false, Links::Follow);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->systemError, EEXIST);
    EXPECT_EQ(bytesOf(root + "/target"), "old");
    // A copy that kept the target leaves nothing beside it either.
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"source", "target"}));
    ASSERT_FALSE(CopyFile(root + "/source", root + "/target", true, Links::Follow).has_value());
    EXPECT_EQ(bytesOf(root + "/target"), "new");
    EXPECT_EQ(modeOf(root + "/target"), 0640u);
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A folder tree goes with its shut folders; a link inside goes itself and what it names stays;
// a folder named by a link is refused, and what it names stays.
TEST(FileGate, AFolderTreeGoesWithoutFollowingALink) {
    const QString root = tmtest::tempRoot();
    const QString outside = root + "/director";
    QDir().mkpath(outside);
    tmtest::writeTextFile(outside + "/session.tsd", "kept");
    ::chmod(QFile::encodeName(outside).constData(), 0500);
    const QString tree = root + "/tree";
    QDir().mkpath(tree + "/shut");
    tmtest::writeTextFile(tree + "/shut/file", "x");
    QFile::setPermissions(tree + "/shut", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    makeSymlink(outside, tree + "/inside-link");
    makeSymlink(outside, root + "/named-link");

    const std::optional<GateFailure> refused = RemoveFolderTree(root + "/named-link");
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->systemError, ELOOP);
    EXPECT_FALSE(RemoveFolderTree(tree).has_value());
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(bytesOf(outside + "/session.tsd"), "kept");
    EXPECT_EQ(modeOf(outside), 0500u); // never opened up through the link
    ::chmod(QFile::encodeName(outside).constData(), 0700);
}

// A folder is made with the missing folders above it, each with the mode asked; one that is
// there passes as it is. Where the program chose the name, a link in the folder's place is
// never gone through and nothing is made where it points; where the director named it, it is.
TEST(FileGate, AFolderPathIsMadeAndAPlantedLinkIsNotGoneThrough) {
    const QString root = tmtest::tempRoot();
    ASSERT_FALSE(MakeFolderPath(root + "/a/b/c", 0700, Links::Refuse).has_value());
    for (const QString& made : {root + "/a", root + "/a/b", root + "/a/b/c"})
        EXPECT_EQ(modeOf(made), 0700u) << made.toStdString();
    ::chmod(QFile::encodeName(root + "/a/b/c").constData(), 0755);
    EXPECT_FALSE(MakeFolderPath(root + "/a/b/c", 0700, Links::Refuse).has_value());
    EXPECT_EQ(modeOf(root + "/a/b/c"), 0755u);
    EXPECT_FALSE(MakeFolder(root + "/a/b/c", 0700).has_value());
    const std::optional<GateFailure> taken = MakeNewFolder(root + "/a/b/c", 0700);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->systemError, EEXIST);

    const QString theirs = root + "/theirs";
    QDir().mkpath(theirs);
    ::chmod(QFile::encodeName(theirs).constData(), 0755);
    makeSymlink(theirs, root + "/linked");
    makeSymlink(root + "/nowhere", root + "/dangling");
    tmtest::writeTextFile(root + "/file", "a file");
    const struct {
        const char* what;
        std::function<std::optional<GateFailure>()> make;
        int error;
    } cases[] = {
        {"a link in the program's folder's place",
         [&] { return MakeFolderPath(root + "/linked", 0700, Links::Refuse); }, ELOOP},
        {"a link in the program's private folder's place",
         [&] { return MakePrivateFolder(root + "/linked"); }, ELOOP},
        {"a dangling link in the program's folder's place",
         [&] { return MakeFolderPath(root + "/dangling/sub", 0700, Links::Refuse); }, ELOOP},
        {"a dangling link in a private folder's place",
         [&] { return MakePrivateFolder(root + "/dangling"); }, ELOOP},
        {"a file in the way", [&] { return MakeFolderPath(root + "/file/sub", 0700, Links::Follow); },
         ENOTDIR},
        {"the director's link", [&] { return MakeFolderPath(root + "/linked", 0700, Links::Follow); },
         0},
        {"below the director's link",
         [&] { return MakeFolderPath(root + "/linked/export", 0700, Links::Follow); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<GateFailure> failure = c.make();
        EXPECT_EQ(failure ? failure->systemError : 0, c.error);
        EXPECT_EQ(modeOf(theirs), 0755u);
        EXPECT_FALSE(QFileInfo::exists(root + "/nowhere"));
        EXPECT_EQ(bytesOf(root + "/file"), "a file");
    }
    EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"export"});

    // Another user's folder is neither taken nor narrowed, not even by root, who could.
    if (::geteuid() == 0) {
        const QString other = root + "/another user's";
        ASSERT_TRUE(QDir().mkpath(other));
        const QByteArray native = QFile::encodeName(other);
        ASSERT_EQ(::chmod(native.constData(), 0755), 0);
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
        const std::optional<GateFailure> refused = MakePrivateFolder(other);
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->systemError, EPERM);
        struct stat status {};
        ASSERT_EQ(::stat(native.constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0755u);
        EXPECT_EQ(status.st_uid, 65534u);
    }
}

// How many descriptors of this process have the file at `path` open, under any of its names.
int descriptorsOf(const QString& path) {
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return 0;
    int count = 0;
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::System | QDir::Files)) {
        struct stat open {};
        if (::stat(QFile::encodeName("/proc/self/fd/" + fd).constData(), &open) == 0 &&
            open.st_dev == file.st_dev && open.st_ino == file.st_ino)
            ++count;
    }
    return count;
}

// Whether another process sees a write lock on the file at `path`: a child asks with F_GETLK.
bool lockSeenFromAnotherProcess(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(native.constData(), O_RDWR);
        struct flock asked {};
        asked.l_type = F_WRLCK;
        asked.l_whence = SEEK_SET;
        const bool seen = fd >= 0 && ::fcntl(fd, F_GETLK, &asked) == 0 && asked.l_type != F_UNLCK;
        ::_exit(seen ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A road that opens another name of a file this process holds a lock on finds it held through
// the descriptor it opened, and keeps that descriptor open: its close would drop the process's
// locks on the file. The file is untouched, the lock stays, and once the holder has closed its
// own descriptor, the kept one goes too.
TEST(FileGate, ARoadToAHeldFileUnderAnotherNameKeepsTheLocksOnIt) {
    const QString root = tmtest::tempRoot();
    const QString path = root + "/held.dat";
    const QString other = root + "/other.name";
    tmtest::writeTextFile(path, "held");
    ::chmod(QFile::encodeName(path).constData(), 0600);
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_SETLK, &lock), 0);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()),
              0);
    ASSERT_TRUE(lockSeenFromAnotherProcess(path));
    const std::pair<const char*, std::function<std::optional<GateFailure>()>> roads[] = {
        {"append", [&] { return AppendToPrivateFile(other, "line\r\n"); }},
        {"write new", [&] { return WriteNewPrivateFile(other, "key"); }},
        {"lock file",
         [&] {
             FileHandle handle;
             return OpenLockFile(other, false, handle);
         }},
    };
    for (const auto& [road, take] : roads) {
        SCOPED_TRACE(road);
        const std::optional<GateFailure> failure = take();
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->held);
        EXPECT_TRUE(lockSeenFromAnotherProcess(path)) << "the road's close dropped the lock";
    }
    EXPECT_EQ(bytesOf(path), "held");
    EXPECT_GT(descriptorsOf(path), 1) << "no descriptor was kept";
    ::close(holder);
    EXPECT_FALSE(IsHeldByThisProcess(path));
    EXPECT_EQ(descriptorsOf(path), 0) << "a kept descriptor outlived the holder's";
}

// The program's lock file is its own alone: made 0600, never a link, a file with other names or
// a folder, and never opened twice. Its name goes only while it still names the file held.
TEST(FileGate, ALockFileIsTheProgramsOwnAlone) {
    const QString root = tmtest::tempRoot();
    const QString path = root + "/copy.lock";
    FileHandle lock;
    const std::optional<GateFailure> missing = OpenLockFile(path, false, lock);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->systemError, ENOENT);
    ASSERT_FALSE(OpenLockFile(path, true, lock).has_value());
    ASSERT_TRUE(lock.valid());
    EXPECT_EQ(modeOf(path), 0600u);
    FileHandle again;
    const std::optional<GateFailure> twice = OpenLockFile(path, true, again);
    ASSERT_TRUE(twice.has_value());
    EXPECT_TRUE(twice->held);
    EXPECT_FALSE(again.valid());

    const QString theirs = root + "/theirs.tsd";
    tmtest::writeTextFile(theirs, "theirs");
    ::chmod(QFile::encodeName(theirs).constData(), 0664);
    makeSymlink(theirs, root + "/symbolic.lock");
    ASSERT_EQ(::link(QFile::encodeName(theirs).constData(),
                     QFile::encodeName(root + "/hard.lock").constData()),
              0);
    QDir().mkpath(root + "/folder.lock");
    const struct {
        const char* name;
        int error;
    } refused[] = {{"symbolic.lock", ELOOP}, {"hard.lock", EMLINK}, {"folder.lock", EISDIR}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        FileHandle other;
        const std::optional<GateFailure> failure = OpenLockFile(root + "/" + r.name, true, other);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->systemError, r.error);
        EXPECT_FALSE(other.valid());
        EXPECT_EQ(bytesOf(theirs), "theirs");
        EXPECT_EQ(modeOf(theirs), 0664u);
    }

    EXPECT_TRUE(NamesOpenFile(path, lock));
    ASSERT_EQ(::rename(QFile::encodeName(path).constData(),
                       QFile::encodeName(root + "/moved.lock").constData()),
              0);
    tmtest::writeTextFile(path, "another file now");
    EXPECT_FALSE(NamesOpenFile(path, lock));
    EXPECT_TRUE(RemoveLockFileName(path, lock).has_value());
    EXPECT_EQ(bytesOf(path), "another file now");
    EXPECT_FALSE(RemoveLockFileName(root + "/moved.lock", lock).has_value());
    EXPECT_FALSE(QFileInfo::exists(root + "/moved.lock"));
}

// A child's outputs thrown away reach the program through no pipe; the one kept still does.
TEST(FileGate, AChildsOutputsThrownAwayReachNothing) {
    const struct {
        ProcessOutputs discarded;
        QByteArray output;
    } cases[] = {{ProcessOutputs::Errors, "said\n"}, {ProcessOutputs::All, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        QProcess child;
        DiscardProcessOutput(child, c.discarded);
        child.start("/bin/sh", {"-c", "echo said; echo failed >&2"});
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.readAllStandardOutput(), c.output);
        EXPECT_EQ(child.readAllStandardError(), "");
    }
}

// Every road by which code touches a file by its path, of the C library, POSIX, Qt, the program's
// own database layer and each library the program links, with code that takes it. Kept here, not
// read from the check's table: a road the table does not hold fails the test below.
std::vector<tmtest::PlantedRoad> fileRoads() {
    return {
        // The C library and POSIX: calls that open, make, change, remove, load or run by path.
        {"::open", "int fd = open(p, O_WRONLY | O_CREAT, 0600);"},
        {"::open64", "int fd = open64(p, O_RDONLY);"},
        {"::openat", "int fd = openat(AT_FDCWD, p, O_RDONLY);"},
        {"::openat64", "int fd = openat64(AT_FDCWD, p, O_RDONLY);"},
        {"::creat", "int fd = creat(p, 0600);"},
        {"::creat64", "int fd = creat64(p, 0600);"},
        {"::fopen", "FILE* f = fopen(p, \"w\");"},
        {"::fopen64", "FILE* f = fopen64(p, \"w\");"},
        {"::freopen", "FILE* f = freopen(p, \"w\", stdout);"},
        {"::rename", "int r = rename(p, q);"},
        {"::renameat", "int r = renameat(AT_FDCWD, p, AT_FDCWD, q);"},
        {"::renameat2", "int r = renameat2(AT_FDCWD, p, AT_FDCWD, q, 0);"},
        {"::remove", "int r = remove(p);"},
        {"::unlink", "int r = unlink(p);"},
        {"::unlinkat", "int r = unlinkat(AT_FDCWD, p, 0);"},
        {"::rmdir", "int r = rmdir(p);"},
        {"::symlink", "int r = symlink(p, q);"},
        {"::symlinkat", "int r = symlinkat(p, AT_FDCWD, q);"},
        {"::link", "int r = link(p, q);"},
        {"::linkat", "int r = linkat(AT_FDCWD, p, AT_FDCWD, q, 0);"},
        {"::truncate", "int r = truncate(p, 0);"},
        {"::truncate64", "int r = truncate64(p, 0);"},
        {"::chmod", "int r = chmod(p, 0600);"},
        {"::fchmodat", "int r = fchmodat(AT_FDCWD, p, 0600, 0);"},
        {"::chown", "int r = chown(p, 0, 0);"},
        {"::lchown", "int r = lchown(p, 0, 0);"},
        {"::fchownat", "int r = fchownat(AT_FDCWD, p, 0, 0, 0);"},
        {"::utime", "int r = utime(p, nullptr);"},
        {"::utimes", "int r = utimes(p, nullptr);"},
        {"::utimensat", "int r = utimensat(AT_FDCWD, p, nullptr, 0);"},
        {"::mkdir", "int r = mkdir(p, 0700);"},
        {"::mkdirat", "int r = mkdirat(AT_FDCWD, p, 0700);"},
        {"::mknod", "int r = mknod(p, 0600, 0);"},
        {"::mkfifo", "int r = mkfifo(p, 0600);"},
        {"::mkstemp", "int fd = mkstemp(buffer);"},
        {"::mkstemps", "int fd = mkstemps(buffer, 4);"},
        {"::mkostemp", "int fd = mkostemp(buffer, O_CLOEXEC);"},
        {"::mkdtemp", "char* made = mkdtemp(buffer);"},
        {"::tmpfile", "FILE* f = tmpfile();"},
        {"::sqlite3_open", "int r = sqlite3_open(p, &sqlite);"},
        {"::sqlite3_open_v2", "int r = sqlite3_open_v2(p, &sqlite, SQLITE_OPEN_READWRITE, nullptr);"},
        {"::sqlite3_open16", "int r = sqlite3_open16(p, &sqlite);"},
        {"std::filesystem::*", "bool gone = std::filesystem::remove(p);"},
        {"std::filesystem::directory_iterator::*", "std::filesystem::directory_iterator it{std::filesystem::path(p)};"},
        {"std::basic_fstream::*", "std::fstream stream(p);"},
        {"std::basic_ofstream::*", "std::ofstream out(p);"},
        {"std::basic_ifstream::*", "std::ifstream in(p);"},
        {"std::basic_filebuf::open", "std::filebuf buffer; buffer.open(p, std::ios::in);"},
        {"::mknodat", "int r = mknodat(AT_FDCWD, p, 0600, 0);"},
        {"::mkfifoat", "int r = mkfifoat(AT_FDCWD, p, 0600);"},
        {"::mkostemps", "int fd = mkostemps(buffer, 4, O_CLOEXEC);"},
        {"::lutimes", "int r = lutimes(p, nullptr);"},
        {"::setxattr", "int r = setxattr(p, q, buffer, 1, 0);"},
        {"::lsetxattr", "int r = lsetxattr(p, q, buffer, 1, 0);"},
        {"::removexattr", "int r = removexattr(p, q);"},
        {"::lremovexattr", "int r = lremovexattr(p, q);"},
        {"::dlopen", "void* handle = dlopen(p, RTLD_NOW);"},
        {"::dlmopen", "void* handle = dlmopen(LM_ID_NEWLM, p, RTLD_NOW);"},
        {"::system", "int r = system(p);"},
        {"::popen", "FILE* f = popen(p, \"r\");"},
        {"::execv", "int r = execv(p, nullptr);"},
        {"::execl", "int r = execl(p, p, nullptr);"},
        {"::execle", "int r = execle(p, p, nullptr, nullptr);"},
        {"::execlp", "int r = execlp(p, p, nullptr);"},
        {"::execve", "int r = execve(p, nullptr, nullptr);"},
        {"::execvp", "int r = execvp(p, nullptr);"},
        {"::execvpe", "int r = execvpe(p, nullptr, nullptr);"},
        {"::execveat", "int r = execveat(AT_FDCWD, p, nullptr, nullptr, 0);"},
        {"::fexecve", "int r = fexecve(fd, nullptr, nullptr);"},
        {"::posix_spawn", "int r = posix_spawn(nullptr, p, nullptr, nullptr, nullptr, nullptr);"},
        {"::posix_spawnp", "int r = posix_spawnp(nullptr, p, nullptr, nullptr, nullptr, nullptr);"},
        {"::syscall", "long r = syscall(SYS_unlink, p);"},
        // Qt: classes and calls that open, write, load or run by path.
        {"QFile::QFile", "QFile file(path);"},
        {"QFile::setFileName", "file->setFileName(path);"},
        {"QFile::open(QIODeviceBase::OpenMode*)", "bool done = file->open(QIODevice::ReadOnly);"},
        {"QFile::remove", "bool done = QFile::remove(path);"},
        {"QFile::rename", "bool done = QFile::rename(path, other);"},
        {"QFile::link", "bool done = QFile::link(path, other);"},
        {"QFile::copy", "bool done = QFile::copy(path, other);"},
        {"QFile::resize", "bool done = QFile::resize(path, 0);"},
        {"QFile::setPermissions", "bool done = QFile::setPermissions(path, QFile::ReadOwner);"},
        {"QFile::moveToTrash", "bool done = QFile::moveToTrash(path);"},
        {"QFileDevice::setPermissions", "bool done = device->setPermissions(QFileDevice::ReadOwner);"},
        {"QSaveFile::*", "QSaveFile out(path);"},
        {"QTemporaryFile::*", "QTemporaryFile scratch;"},
        {"QTemporaryDir::*", "QTemporaryDir scratch;"},
        {"QLockFile::*", "QLockFile lock(path);"},
        {"QLocalServer::removeServer", "bool done = QLocalServer::removeServer(path);"},
        {"QDir::mkdir", "bool done = QFileInfo(path).dir().mkdir(name);"},
        {"QDir::mkpath", "bool done = QDir::home().mkpath(name);"},
        {"QDir::remove", "bool done = QFileInfo(path).dir().remove(name);"},
        {"QDir::rename", "bool done = folder->rename(name, other);"},
        {"QDir::rmdir", "bool done = QDir(path).rmdir(name);"},
        {"QDir::rmpath", "bool done = QDir(path).rmpath(name);"},
        {"QDir::removeRecursively", "bool done = QDir(path).removeRecursively();"},
        {"QFileSystemModel::remove", "bool done = model->remove(QModelIndex());"},
        {"QFileSystemModel::rmdir", "bool done = model->rmdir(QModelIndex());"},
        {"QFileSystemModel::mkdir", "QModelIndex made = model->mkdir(QModelIndex(), name);"},
        {"QSettings::QSettings", "QSettings settings(path, QSettings::IniFormat);"},
        {"QSettings::setPath", "QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);"},
        {"QPdfWriter::QPdfWriter", "QPdfWriter pdf(path);"},
        {"QImage::save", "bool done = image.save(path);"},
        {"QImage::load", "bool done = image.load(path);"},
        {"QImage::QImage(const QString &*", "QImage read(path);"},
        {"QImage::QImage(const char *, const char *)", "QImage read(p, nullptr);"},
        {"QPixmap::save", "bool done = pixmap.save(path);"},
        {"QPixmap::load", "bool done = pixmap.load(path);"},
        {"QPixmap::QPixmap(const QString &*", "QPixmap read(path);"},
        {"QImageWriter::*", "QImageWriter writer(path);"},
        {"QImageReader::*", "QImageReader reader(path);"},
        {"QTextDocumentWriter::QTextDocumentWriter(const QString &*", "QTextDocumentWriter writer(path);"},
        {"QTextDocumentWriter::setFileName", "QTextDocumentWriter().setFileName(path);"},
        {"QProcess::setStandardOutputFile", "process->setStandardOutputFile(path);"},
        {"QProcess::setStandardErrorFile", "process->setStandardErrorFile(path);"},
        {"QProcess::setStandardInputFile", "process->setStandardInputFile(path);"},
        {"QPrinter::setOutputFileName", "QPrinter().setOutputFileName(path);"},
        {"QSqlDatabase::*", "QSqlDatabase base = QSqlDatabase::addDatabase(name);"},
        {"QLocalServer::listen(const QString &*", "bool done = server->listen(path);"},
        {"QLibrary::QLibrary", "QLibrary library(path);"},
        {"QLibrary::load", "bool done = QLibrary().load();"},
        {"QLibrary::resolve", "QFunctionPointer f = QLibrary::resolve(path, \"f\");"},
        {"QPluginLoader::QPluginLoader", "QPluginLoader loader(path);"},
        {"QPluginLoader::setFileName", "QPluginLoader().setFileName(path);"},
        {"QPluginLoader::load", "bool done = QPluginLoader().load();"},
        {"QPluginLoader::instance", "QObject* made = QPluginLoader().instance();"},
        {"QPdfWriter::QPdfWriter", "auto pdf = std::make_unique<QPdfWriter>(path);"},
        {"QPdfWriter::QPdfWriter", "auto pdf = std::make_shared<QPdfWriter>(\"report.pdf\");"},
        {"QProcess::execute", "int r = QProcess::execute(path, {});"},
        {"QProcess::start", "process->start(path, {});"},
        {"QProcess::startDetached", "bool done = QProcess::startDetached(path, {});"},
        {"QProcess::startCommand", "process->startCommand(path);"},
        {"QProcess::open", "bool done = process->open();"},
        {"QMimeDatabase::mimeTypeForFile", "QMimeType type = QMimeDatabase().mimeTypeForFile(path);"},
        {"QTranslator::load", "bool done = QTranslator().load(path);"},
        {"QFontDatabase::addApplicationFont", "int id = QFontDatabase::addApplicationFont(path);"},
        {"QResource::registerResource", "bool done = QResource::registerResource(path);"},
        {"QIcon::QIcon(const QString &*", "QIcon icon(path);"},
        {"QMovie::QMovie(const QString &*", "QMovie movie(path);"},
        {"QMovie::setFileName", "QMovie().setFileName(path);"},
        {"QPicture::load", "bool done = QPicture().load(path);"},
        {"QPicture::save", "bool done = QPicture().save(path);"},
        // The program's own roads by path, and SQL that names a file to the engine.
        {"tally::db::Database::open", "auto base = tally::db::Database::open(path);"},
        {"tally::db::Database::create", "auto base = tally::db::Database::create(path);"},
        {"tally::db::openPrivateStore", "auto base = tally::db::openPrivateStore(path, {});"},
        {"tally::db::Database::openUnlessHeld", "auto base = tally::db::Database::openUnlessHeld(path);"},
        {"tally::db::Database::createInEmptyFile", "auto base = tally::db::Database::createInEmptyFile(path);"},
        {"tally::db::Database::compact", "tally::db::Database::compact(path, other);"},
        {"tally::db::Database::compactInPlace", "tally::db::Database::compactInPlace(path);"},
        {"tally::db::Database::compactThrough", "tally::db::Database::compactThrough(path, other);"},
        {"tally::db::Database::copyTo", "base.copyTo(path);"},
        {"tally::db::Database::renameFile", "tally::db::Database::renameFile(path, other);"},
        {"tally::db::Database::renameFile", "auto rename = &tally::db::Database::renameFile;"},
        {"tally::db::detail::Connection::Connection", "tally::db::detail::Connection connection(path, tally::db::detail::Access::Shared, false, 0);"},
        {"tally::db::detail::Connection::Connection", "auto held = std::make_shared<tally::db::detail::Connection>(path, tally::db::detail::Access::Shared, false, 0);"},
        {"VACUUM INTO", "base.execute(\"VACUUM INTO ?\", {path});"},
        {"VACUUM INTO", "base.execute(\"VACUUM INTO?\", {path});"},
        {"VACUUM INTO", "base.execute(QStringLiteral(\"vacuum main\\n  into ?\"), {path});"},
        {"ATTACH", "base.execute(\"ATTACH DATABASE ? AS other\", {path});"},
        {"ATTACH", "int r = sqlite3_exec(sqlite, \"attach ? as other\", nullptr, nullptr, nullptr);"},
        // The libraries the program links: the engine, curl, cups, libxlsxwriter, OpenSSL, ODBC.
        {"::workbook_new", "lxw_workbook* book = workbook_new(p);"},
        {"::workbook_new_opt", "lxw_workbook* book = workbook_new_opt(p, nullptr);"},
        {"::CURLOPT_COOKIEFILE", "CURLoption option = CURLOPT_COOKIEFILE;"},
        {"::CURLOPT_COOKIEJAR", "CURLoption option = CURLOPT_COOKIEJAR;"},
        {"::CURLOPT_CAINFO", "CURLoption option = CURLOPT_CAINFO;"},
        {"::CURLOPT_CAPATH", "CURLoption option = CURLOPT_CAPATH;"},
        {"::CURLOPT_CRLFILE", "CURLoption option = CURLOPT_CRLFILE;"},
        {"::CURLOPT_SSLCERT", "CURLoption option = CURLOPT_SSLCERT;"},
        {"::CURLOPT_SSLKEY", "CURLoption option = CURLOPT_SSLKEY;"},
        {"::CURLOPT_NETRC_FILE", "CURLoption option = CURLOPT_NETRC_FILE;"},
        {"::CURLOPT_ALTSVC", "CURLoption option = CURLOPT_ALTSVC;"},
        {"::CURLOPT_HSTS", "CURLoption option = CURLOPT_HSTS;"},
        {"::CURLOPT_STDERR", "CURLoption option = CURLOPT_STDERR;"},
        {"::sqlite3_load_extension", "int r = sqlite3_load_extension(sqlite, p, nullptr, nullptr);"},
        {"::cupsPrintFile", "int job = cupsPrintFile(p, q, p, 0, nullptr);"},
        {"::cupsPrintFile2", "int job = cupsPrintFile2(nullptr, p, q, p, 0, nullptr);"},
        {"::cupsPrintFiles", "int job = cupsPrintFiles(p, 1, nullptr, p, 0, nullptr);"},
        {"::cupsGetFile", "http_status_t r = cupsGetFile(nullptr, p, q);"},
        {"::cupsPutFile", "http_status_t r = cupsPutFile(nullptr, p, q);"},
        {"::cupsGetPPD", "const char* made = cupsGetPPD(p);"},
        {"::cupsTempFd", "int made = cupsTempFd(buffer, sizeof buffer);"},
        {"::cupsTempFile2", "cups_file_t* made = cupsTempFile2(buffer, sizeof buffer);"},
        {"::cupsFileOpen", "cups_file_t* f = cupsFileOpen(p, \"r\");"},
        {"::cupsDoFileRequest", "ipp_t* answer = cupsDoFileRequest(nullptr, nullptr, p, q);"},
        {"::ppdOpenFile", "ppd_file_t* read = ppdOpenFile(p);"},
        {"::workbook_add_vba_project", "lxw_error r = workbook_add_vba_project(nullptr, p);"},
        {"::worksheet_insert_image", "lxw_error r = worksheet_insert_image(nullptr, 0, 0, p);"},
        {"::worksheet_insert_image_opt", "lxw_error r = worksheet_insert_image_opt(nullptr, 0, 0, p, nullptr);"},
        {"::worksheet_set_background", "lxw_error r = worksheet_set_background(nullptr, p);"},
        {"lxw_header_footer_options::image_left", "lxw_header_footer_options header{.image_left = buffer};"},
        {"lxw_header_footer_options::image_center", "lxw_header_footer_options header{}; header.image_center = buffer;"},
        {"lxw_header_footer_options::image_right", "lxw_header_footer_options header{.image_right = buffer};"},
        {"lxw_workbook_options::tmpdir", "lxw_workbook_options options{.tmpdir = buffer};"},
        {"lxw_workbook_options::tmpdir", "lxw_workbook_options options{}; options.tmpdir = buffer;"},
        {"::BIO_new_file", "BIO* bio = BIO_new_file(p, \"r\");"},
        {"::RAND_load_file", "int r = RAND_load_file(p, -1);"},
        {"::RAND_write_file", "int r = RAND_write_file(p);"},
        {"::SQLWriteDSNToIni", "BOOL done = SQLWriteDSNToIni(p, q);"},
        {"::SQLWritePrivateProfileString", "BOOL done = SQLWritePrivateProfileString(p, q, p, q);"},
        {"::SQLGetPrivateProfileString", "int got = SQLGetPrivateProfileString(p, q, p, buffer, sizeof buffer, q);"},
        {"::SQLRemoveDSNFromIni", "BOOL done = SQLRemoveDSNFromIni(p);"},
        {"::SQLWriteFileDSN", "BOOL done = SQLWriteFileDSN(p, q, p, q);"},
        {"::SQLReadFileDSN", "BOOL done = SQLReadFileDSN(p, q, p, buffer, sizeof buffer, nullptr);"},
        {"::SQLConfigDataSource", "BOOL done = SQLConfigDataSource(nullptr, ODBC_ADD_DSN, p, q);"},
        {"::SQLDriverConnect", "SQLRETURN r = SQLDriverConnect(odbc, nullptr, nullptr, 0, nullptr, 0, nullptr, 0);"},
        {"::SQLConnect", "SQLRETURN r = SQLConnect(odbc, nullptr, 0, nullptr, 0, nullptr, 0);"},
    };
}

// Code that names what a road names but takes none: a member or a function of the program's own
// named like a system call, a local named like one, a constant of a class whose calls are roads,
// a path that is only a name, a workbook option that names no file, SQL that names no file.
// Each tells whether the check reads what a name refers to, not the name.
const char* const kSameNamedFileCalls = R"(namespace quiet {
struct Door {
    bool open(const char*);
    int rename(const char*, const char*);
    void system(const char*);
    int execv(const char*, char* const*);
    bool listen(const QString&);
    char* tmpdir;
};
int unlink(const char*);
int dlopen(const char*, int);
} // namespace quiet
struct Unrelated {
    void copyTo(const QString&);
    void renameFile(const QString&, const QString&);
};
void sameNamed(quiet::Door& door, Unrelated& unrelated) {
    door.open(p);
    door.rename(p, q);
    door.system(p);
    door.execv(p, nullptr);
    door.listen(path);
    door.tmpdir = buffer;
    quiet::unlink(p);
    quiet::dlopen(p, 0);
    unrelated.copyTo(path);
    unrelated.renameFile(path, other);
    int system = 0, unlink = system;
    const QString name = std::filesystem::path(p).filename().c_str();
    const auto kind = QProcess::NotRunning;
    QBuffer inMemory;
    auto pdf = std::make_unique<QPdfWriter>(&inMemory);
    QLibrary library;
    const QString failed = library.errorString();
    const QLockFile::LockError locked = QLockFile::NoError;
    const std::filesystem::file_type regular = std::filesystem::file_type::regular;
    lxw_workbook_options options{};
    options.constant_memory = 1;
    const char* sql = "SELECT * FROM Attachments WHERE Vacuumed INTO";
    (void)unlink; (void)name; (void)kind; (void)failed; (void)locked; (void)regular; (void)sql;
}
)";

// The check names every road of the class wherever it is written, the platform folder outside
// the gate's own files included, and nothing in comments, strings, the gate itself or code that
// only names what a road names.
TEST(FileGateCheck, NamesEveryRoadOfTheClassInEveryDisguise) {
    // Images made in memory, a file opened on a descriptor the gate gave, and a member named
    // like a system call open no file by path.
    const QString notRoads = QString("void drawn() {\n"
                                     "    file->open(fd, QIODevice::ReadOnly);\n"
                                     "    QPixmap dot(12, 12);\n"
                                     "    QImage page(QSize(1, 1), QImage::Format_RGB32);\n"
                                     "    QIcon none;\n"
                                     "    QString text; text.remove(0, 1);\n"
                                     "    bool bound = server->listen(qintptr(fd));\n"
                                     "    (void)bound;\n"
                                     "}\n") +
                             kSameNamedFileCalls;
    tmtest::expectEveryRoadNamed("check-file-gate", fileRoads(),
                                 "src/platform/FileGateSweep.cpp", "src/platform/FileGate.cpp",
                                 notRoads);
}

// A file road a template leaves open is one through the class the template names, and by its
// name alone where the class is a parameter, but for a name that many classes share.
TEST(FileGateCheck, NamesTheRoadsATemplateLeavesOpen) {
    tmtest::expectNamedExactly(
        "check-file-gate",
        "template <typename D> bool made(D& d) { return d.mkpath(path); }\n"
        "template <typename T> struct Kept : QFile { bool gone() { return this->remove(); } };\n"
        "template <typename S> void cut(S& s) { s.remove(0, 1); }\n"
        "template <typename F> bool opened(F& f) { return f.open(QIODevice::ReadOnly); }\n"
        "template <typename T> bool gone(QDir& dir, T n) { return dir.remove(n); }\n",
        {1, 2, 5});
}

} // namespace
