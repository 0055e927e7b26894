#include "platform/FileDialogs.h"
#include "fixtures/FaultyDisk.h"
#include "platform/PromptService.h"
#include "platform/db/Database.h"
#include "support/SessionLocks.h"
#include "support/TestHarness.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QScopeGuard>
#include <QSettings>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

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

namespace {

// Counts the opens of one file by anyone, this process above all: a file list that types a
// file by its content opens it.
class OpenWatch {
public:
    explicit OpenWatch(const QString& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenWatch() { ::close(m_fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool watching() const { return m_fd >= 0; }
    int opens() const {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                count += (event->mask & IN_OPEN) != 0;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    const int m_fd;
};

// Makes the working folder `folder` while it lives.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& folder) : m_before(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~WorkingFolder() { QDir::setCurrent(m_before); }

private:
    const QString m_before;
};

} // namespace

// What every dialog the factory makes is: Qt's own widgets (offscreen there is no desktop
// dialog, so only the option itself shows it), files typed by name, an open dialog that takes
// only an existing file, a save dialog that asks before replacing only when asked to, and no
// folder to go back to.
TEST(FileDialogs, EveryDialogIsMadeWithTheProgramsOptions) {
    const QString folder = tmtest::tempRoot();
    const struct {
        const char* what;
        bool save;
        bool confirmOverwrite;
        QString fileName;
    } cases[] = {
        {"open", false, false, {}},
        {"open with a file named", false, false, QStringLiteral("club.tsd")},
        {"save, the caller asks", true, false, QStringLiteral("club.pbn")},
        {"save, the dialog asks", true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileRequest request;
        request.folder = folder;
        request.fileName = c.fileName;
        request.confirmOverwrite = c.confirmOverwrite;
        const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(nullptr, request, {}, c.save);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->iconProvider(), &NameTypedFileIcons::shared());
        EXPECT_EQ(dialog->acceptMode(), c.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->fileMode(), c.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (c.save) {
            EXPECT_EQ(dialog->testOption(QFileDialog::DontConfirmOverwrite), !c.confirmOverwrite);
        }
        EXPECT_EQ(QFileInfo(dialog->directory().absolutePath()), QFileInfo(folder));
        // The folders list offers the folder shown alone.
        for (const QString& offered : dialog->history())
            EXPECT_EQ(QFileInfo(offered), QFileInfo(folder)) << offered.toStdString();
        auto* back = dialog->findChild<QAbstractButton*>("backButton");
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(back->isEnabled());
        // Pressed all the same, Back does not leave the folder for the empty one it was made in.
        back->setEnabled(true);
        back->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(QFileInfo(dialog->directory().absolutePath()), QFileInfo(folder));
    }
}

// Made on the session's folder, the working folder or not, no dialog opens the session file: a
// dialog made in that folder would type its files with Qt's own provider before ours is set.
TEST(FileDialogs, NoDialogOpensAFileOfTheFolderItLists) {
    OpenDatabaseFolder session;
    const WorkingFolder inSessionFolder(session.folder);
    const OpenWatch watch(session.file);
    ASSERT_TRUE(watch.watching());
    const struct {
        const char* what;
        QString folder;
        bool save;
    } cases[] = {
        {"the session's folder", session.folder, false},
        {"the session's folder, to save", session.folder, true},
        {"no folder: the working folder", QString(), false},
        {"a folder that is gone: the working folder", session.folder + "/gone", true},
    };
    for (const auto& c : cases) {
        FileRequest request;
        request.folder = c.folder;
        tmtest::ShowFileDialogUntilListed(request, c.save, [&](QFileDialog& dialog) {
            EXPECT_EQ(QFileInfo(dialog.directory().absolutePath()), QFileInfo(session.folder))
                << c.what;
        });
        EXPECT_EQ(watch.opens(), 0) << c.what;
    }
}

namespace {

// The file Qt's user settings of the given organisation are in at this moment.
QString qtSettingsFile(const QString& organisation) {
    return QSettings(QSettings::UserScope, organisation).fileName();
}

} // namespace

// The program's dialogs keep their state out of Qt's settings that every Qt program of the user
// shares: a folder another program's dialog left there is not offered, and the session's folder
// is not left there for another program's dialog.
TEST(FileDialogs, TheSharedDialogHistoryIsNeitherReadNorWritten) {
    OpenDatabaseFolder session;
    const QString elsewhere = tmtest::tempRoot() + "/elsewhere";
    QDir().mkpath(elsewhere);
    // Qt settles its user settings folder once a process, from the configuration folder of the
    // first test that used it; for this test it is put where a fresh process has it, in this
    // test's configuration folder, and put back after.
    const QString processFolder = QFileInfo(qtSettingsFile("QtProject")).absolutePath();
    const auto restore = qScopeGuard([&processFolder] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, processFolder);
    });
    const QString configFolder = qEnvironmentVariable("XDG_CONFIG_HOME");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configFolder);
    const QString shared = configFolder + QStringLiteral("/QtProject.conf");
    ASSERT_EQ(QFileInfo(qtSettingsFile("QtProject")), QFileInfo(shared));
    const QByteArray before = "[FileDialog]\nhistory=file://" + QFile::encodeName(elsewhere) +
                              "\nlastVisited=file://" + QFile::encodeName(elsewhere) + "\n";
    tmtest::writeTextFile(shared, before);
    {
        FileRequest request;
        request.folder = session.folder;
        tmtest::ShowFileDialogUntilListed(request, false, [&](QFileDialog& dialog) {
            // Qt's settings are nowhere a file can be.
            EXPECT_TRUE(qtSettingsFile("QtProject").startsWith("/dev/null/"))
                << qtSettingsFile("QtProject").toStdString();
            EXPECT_FALSE(dialog.history().contains(elsewhere));
            dialog.setDirectory(elsewhere);
            dialog.setDirectory(session.folder);
        });
    }
    EXPECT_EQ(tmtest::readTextFile(shared), QString::fromUtf8(before));
}

// The program's dialogs keep their state (here the side bar's folders) in the program's own
// settings, which reach the disk off the window's thread: the next dialog has it, and neither
// a dialog's opening nor its close waits for the disk on the window's thread, as Qt's own
// settings would, twice, as the dialog goes.
TEST(FileDialogs, ADialogKeepsItsStateWithoutASyncOnTheWindowsThread) {
    const QUrl elsewhere = QUrl::fromLocalFile(tmtest::tempRoot() + "/elsewhere");
    QDir().mkpath(elsewhere.toLocalFile());
    const tmtest::FaultyDisk disk;
    const int onThisThread = disk.fileSyncsOnThisThread();
    const int anywhere = disk.fileSyncs();
    FileRequest request;
    request.folder = tmtest::tempRoot();
    tmtest::ShowFileDialogUntilListed(
        request, false, [&](QFileDialog& dialog) { dialog.setSidebarUrls({elsewhere}); });
    EXPECT_GT(disk.fileSyncs(), anywhere) << "the state is saved";
    tmtest::ShowFileDialogUntilListed(request, true, [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.sidebarUrls(), QList<QUrl>{elsewhere});
    });
    EXPECT_EQ(disk.fileSyncsOnThisThread(), onThisThread);
}
