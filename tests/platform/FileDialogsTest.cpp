#include "platform/FileDialogs.h"
#include "platform/PromptService.h"
#include "platform/db/Database.h"
#include "support/SessionLocks.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// A database in write-ahead-log mode, open in this process, alone in a folder of its own with
// its log and index beside it.
struct OpenDatabaseFolder {
    OpenDatabaseFolder() {
        QDir().mkpath(folder);
        database = db::Database::create(file);
        database.execute(QStringLiteral("CREATE TABLE Items (ID INTEGER PRIMARY KEY, Name TEXT)"));
        database.execute(QStringLiteral("INSERT INTO Items (Name) VALUES ('kept')"));
    }
    const QString folder = tmtest::tempRoot() + QStringLiteral("/Sessions");
    const QString file = folder + QStringLiteral("/Club night.tsd");
    db::Database database;
};

} // namespace

TEST(FileDialogs, ListingTheFolderOfAnOpenDatabaseKeepsItsLocks) {
    OpenDatabaseFolder session;
    ASSERT_TRUE(QFile::exists(session.file + "-wal"));
    ASSERT_TRUE(QFile::exists(session.file + "-shm"));
    ASSERT_TRUE(tmtest::HoldsDatabaseLocks(session.file));
    const struct {
        const char* what;
        bool save;
        QString fileName;
    } cases[] = {
        {"open", false, {}},
        {"open with the file named", false, QStringLiteral("Club night.tsd")},
        {"save", true, {}},
        {"save under a new name", true, QStringLiteral("Copy.tsd")},
    };
    for (const auto& c : cases) {
        FileRequest request;
        request.folder = session.folder;
        request.fileName = c.fileName;
        tmtest::ShowFileDialogUntilListed(request, c.save, [&](QFileDialog& dialog) {
            EXPECT_EQ(QFileInfo(dialog.directory().absolutePath()), QFileInfo(session.folder))
                << c.what;
            if (!c.fileName.isEmpty()) {
                EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName(), c.fileName)
                    << c.what;
            }
            EXPECT_TRUE(tmtest::HoldsDatabaseLocks(session.file)) << c.what;
        });
        EXPECT_TRUE(tmtest::HoldsDatabaseLocks(session.file)) << c.what;
    }
    EXPECT_EQ(session.database.lookup(QStringLiteral("SELECT Name FROM Items")).toText(), "kept");
}

TEST(FileDialogs, FilesAreTypedByTheirNamesAlone) {
    const QString folder = tmtest::tempRoot();
    // A PDF file's bytes under a name that says nothing, and a database's under a PDF's name.
    tmtest::writeTextFile(folder + "/report", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    tmtest::writeTextFile(folder + "/session.pdf", QByteArray("SQLite format 3\0", 16));
    const NameTypedFileIcons& icons = NameTypedFileIcons::shared();
    const QString pdf = icons.type(QFileInfo(folder + "/session.pdf"));
    EXPECT_NE(icons.type(QFileInfo(folder + "/report")), pdf);
    EXPECT_TRUE(pdf.contains("PDF")) << pdf.toStdString();
    EXPECT_EQ(icons.type(QFileInfo(folder)), "Folder");
}
