#include "platform/SafeFileWrite.h"
#include "platform/Error.h"
#include "platform/HeldFiles.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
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
    {
        const tmtest::FileSizeLimit limit(256); // as on a full disk
        failure = TryWriteFileSafely(m_path, large);
        number = errorNumberOf([&] { WriteFileSafely(m_path, large, QStringLiteral("Test")); });
    }
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->folderMissing);
    EXPECT_EQ(number, ErrorNumber::PathFileAccess);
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

} // namespace
