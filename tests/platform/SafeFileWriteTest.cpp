#include "platform/SafeFileWrite.h"
#include "platform/Error.h"
#include "platform/HeldFiles.h"
#include "support/FileSizeLimit.h"
#include "support/LeftCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace tally;

namespace {

class SafeFileWrite : public ::testing::Test {
protected:
    QTemporaryDir m_folder;
    const QString m_path = m_folder.filePath(QStringLiteral("list.csv"));

    QByteArray contents() const {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    void writeOld() const {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old contents");
    }
    // Nothing but the target is left in the folder: no half-written file beside it.
    QStringList folderEntries() const {
        return QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    static long errorNumberOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const TmError& error) {
            return error.number();
        }
        return 0;
    }
};

TEST_F(SafeFileWrite, ReplacesTheFileWithTheBytesOrTheWrittenContent) {
    writeOld();
    WriteFileSafely(m_path, QByteArray("new"), QStringLiteral("Test"));
    EXPECT_EQ(contents(), "new");
    WriteFileSafely(
        m_path, [](QIODevice& file) { file.write("streamed"); }, QStringLiteral("Test"));
    EXPECT_EQ(contents(), "streamed");
    EXPECT_FALSE(TryWriteFileSafely(m_path, QByteArray("tried")));
    EXPECT_EQ(contents(), "tried");
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("list.csv")});
}

TEST_F(SafeFileWrite, AShortWriteKeepsTheOldFileWhole) {
    writeOld();
    const QByteArray large(4096, 'x');
    std::optional<FileWriteFailure> failure;
    long number = 0;
    long closedNumber = 0;
    {
        const tmtest::FileSizeLimit limit(256); // as on a full disk
        failure = TryWriteFileSafely(m_path, large);
        number = errorNumberOf([&] { WriteFileSafely(m_path, large, QStringLiteral("Test")); });
        // A writer that closes its device at its end, as the PDF writer does: a file's close
        // forgets the write that failed before it.
        closedNumber = errorNumberOf([&] {
            WriteFileSafely(
                m_path,
                [&large](QIODevice& file) {
                    file.write(large);
                    file.close();
                },
                QStringLiteral("Test"));
        });
    }
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->folderMissing);
    EXPECT_EQ(number, ErrorNumber::PathFileAccess);
    EXPECT_EQ(closedNumber, ErrorNumber::PathFileAccess);
    EXPECT_EQ(contents(), "old contents");
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("list.csv")});
}

TEST_F(SafeFileWrite, AMissingFolderIsPathNotFoundNamingTheFile) {
    const QString path = m_folder.filePath(QStringLiteral("gone/list.csv"));
    const auto failure = TryWriteFileSafely(path, QByteArray("x"));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->folderMissing);
    try {
        WriteFileSafely(path, QByteArray("x"), QStringLiteral("WritePagerList"));
        FAIL() << "no error";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::PathNotFound);
        EXPECT_TRUE(error.description().contains(path)) << error.description().toStdString();
        EXPECT_EQ(error.source(), QStringLiteral("WritePagerList"));
    }
}

TEST_F(SafeFileWrite, AnExceptionWhileWritingAbandonsTheNewFile) {
    writeOld();
    EXPECT_THROW(WriteFileSafely(
                     m_path,
                     [](QIODevice& file) {
                         file.write("half");
                         throw std::runtime_error("drawing failed");
                     },
                     QStringLiteral("Test")),
                 std::runtime_error);
    EXPECT_EQ(contents(), "old contents");
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("list.csv")});
}

// A file this process has open, under its own name or another link's, is never replaced: the
// process would go on writing to a file no longer in the folder. Closed, it is an ordinary file.
TEST_F(SafeFileWrite, AFileThisProcessHasOpenIsLeftWhole) {
    writeOld();
    const QString link = m_folder.filePath(QStringLiteral("link.csv"));
    ASSERT_EQ(::link(QFile::encodeName(m_path).constData(), QFile::encodeName(link).constData()),
              0);
    {
        QFile held(m_path);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        for (const QString& name : {m_path, link}) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(IsHeldByThisProcess(name));
            const std::optional<FileWriteFailure> failure = TryWriteFileSafely(name, "new");
            ASSERT_TRUE(failure);
            EXPECT_TRUE(failure->heldOpen);
            EXPECT_EQ(errorNumberOf([&] { WriteFileSafely(name, "new", QStringLiteral("Test")); }),
                      ErrorNumber::FileInUse);
        }
        EXPECT_EQ(contents(), "old contents");
        EXPECT_FALSE(IsHeldByThisProcess(m_folder.filePath(QStringLiteral("none.csv"))));
        EXPECT_FALSE(IsHeldByThisProcess(m_folder.path())); // a folder is no file
    }
    EXPECT_FALSE(IsHeldByThisProcess(m_path));
    WriteFileSafely(m_path, QByteArray("new"), QStringLiteral("Test"));
    EXPECT_EQ(contents(), "new");
}

// One rule for every writer, the safe one: a target that is a symbolic link is replaced by the
// new file, and the file the link names is never written. A folder as the target fails the
// rename, and nothing is left beside it.
TEST_F(SafeFileWrite, ALinkIsReplacedNeverWrittenThroughAndAFolderIsAnError) {
    const QString named = m_folder.filePath(QStringLiteral("elsewhere.csv"));
    const struct {
        const char* writer;
        std::function<void(const QString&)> write;
    } writers[] = {
        {"WriteFileSafely",
         [](const QString& path) { WriteFileSafely(path, QByteArray("new"), "Test"); }},
        {"FileBesideTarget",
         [](const QString& path) {
             FileBesideTarget beside(path, QStringLiteral("Test"));
             ASSERT_EQ(beside.device().write("new"), 3);
             EXPECT_EQ(beside.writeFailure(), QString());
             beside.commit();
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.writer);
        QFile::remove(m_path);
        {
            QFile file(named);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("the file the link names");
        }
        ASSERT_TRUE(QFile::link(named, m_path));
        w.write(m_path);
        EXPECT_FALSE(QFileInfo(m_path).isSymLink());
        EXPECT_EQ(contents(), "new");
        QFile file(named);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "the file the link names");

        const QString folder = m_folder.filePath(QStringLiteral("folder.csv"));
        ASSERT_TRUE(QDir().mkpath(folder + "/inside"));
        EXPECT_EQ(errorNumberOf([&] { w.write(folder); }), ErrorNumber::PathFileAccess);
        EXPECT_TRUE(QFileInfo(folder + "/inside").isDir());
        EXPECT_EQ(folderEntries(), (QStringList{"elsewhere.csv", "list.csv"}));
    }
}

// The new file lies beside its target (a rename into place never crosses file systems), with
// the mode of the file it replaces or the one a new file gets, never a private 0600. Not
// committed, it goes. One that a killed writer left is removed by the next write of that
// target; a running process's, or a link or a file under another name, is not.
TEST_F(SafeFileWrite, TheNewFileLiesBesideWithTheUsualModeAndLeftoversGo) {
    const mode_t umask = ::umask(022);
    {
        const FileBesideTarget beside(m_path, QStringLiteral("Test"));
        EXPECT_EQ(QFileInfo(beside.path()).absolutePath(), QFileInfo(m_path).absolutePath());
        EXPECT_TRUE(QFileInfo(beside.path()).fileName().startsWith("list.csv.part-"));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(beside.path()).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0644u);
    }
    EXPECT_TRUE(folderEntries().isEmpty()) << "the uncommitted file is removed";
    writeOld();
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0640), 0);
    {
        FileBesideTarget beside(m_path, QStringLiteral("Test"));
        beside.commit();
    }
    WriteFileSafely(m_path, QByteArray("new"), QStringLiteral("Test"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(m_path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    ::umask(umask);

    const pid_t gone = tmtest::goneProcess();
    const QString left = m_path + QString(".part-%1-AbCdEf").arg(gone);
    const QStringList kept = {
        QString("list.csv.part-%1-GhIjKl").arg(::getpid()),
        QString("list.csv.part-%1-LiNkXx").arg(gone),
        QString("other.csv.part-%1-AbCdEf").arg(gone),
    };
    for (const QString& name : {left, m_folder.filePath(kept[0]), m_folder.filePath(kept[2])}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(m_path, m_folder.filePath(kept[1])));
    WriteFileSafely(m_path, QByteArray("newer"), QStringLiteral("Test"));
    QStringList expected = QStringList(kept) << "list.csv";
    expected.sort();
    EXPECT_EQ(folderEntries(), expected);
}

} // namespace
