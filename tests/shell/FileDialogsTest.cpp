// Every file dialog of the program, pointed at the open session's folder, lists that folder
// without dropping the program's hold on the session file: a list that opened and closed the
// session file to type it would leave it unlocked, and the scoring program's next close would
// delete the write-ahead log that the program's results are in.

#include "admin/FirmwareFiles.h"
#include "common/FileHelpers.h"
#include "database/OpenSessionFixture.h"
#include "database/PlayerFiles.h"
#include "database/SaveSessionAs.h"
#include "handrecords/ImportFilesDialog.h"
#include "handrecords/ImportHelpers.h"
#include "options/SelectFolder.h"
#include "platform/Error.h"
#include "platform/PdfFileOffer.h"
#include "platform/PrintSystem.h"
#include "platform/PrintTarget.h"
#include "platform/SafeFileWrite.h"
#include "platform/TextPrinter.h"
#include "platform/db/Database.h"
#include "reports/PrinterDialog.h"
#include "reports/ReportLayout.h"
#include "reports/ReportSettings.h"
#include "support/FakePrintServer.h"
#include "support/SessionLocks.h"
#include "support/TestHarness.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace tally;

namespace {

// Messages are the test's scripted answers; file dialogs are the program's own, shown offscreen
// in the session's folder, where the director browsed, and cancelled once they listed it.
class ListingPrompts final : public PromptService {
public:
    explicit ListingPrompts(QString session) : m_session(std::move(session)) {}

    PromptResult message(const MessageRequest& request) override {
        return tmtest::prompts().message(request);
    }
    std::optional<QString> input(const InputRequest& request) override {
        return tmtest::prompts().input(request);
    }
    QString openFile(const FileRequest& request) override { return list(request, false); }
    QString saveFile(const FileRequest& request) override { return list(request, true); }

    int shown = 0;
    bool keptLocks = true;

private:
    QString list(FileRequest request, bool save) {
        request.folder = QFileInfo(m_session).absolutePath();
        request.fileName.clear();
        tmtest::ShowFileDialogUntilListed(request, save, [this](QFileDialog&) {
            keptLocks = keptLocks && tmtest::HoldsDatabaseLocks(m_session);
        });
        ++shown;
        return {};
    }

    const QString m_session;
};

class FileDialogsOnTheSessionFolder : public tmtest::OpenSessionTest {
protected:
    void SetUp() override {
        m_session = openSession();
        ASSERT_TRUE(QFileInfo::exists(m_session + "-wal"));
        ASSERT_TRUE(tmtest::HoldsDatabaseLocks(m_session));
    }
    QString m_session;
};

TEST_F(FileDialogsOnTheSessionFolder, EveryFileDialogKeepsTheSessionLocked) {
    // A computer without a printer: printing offers a PDF file.
    const tmtest::FakePrintSystem noPrinter(
        tmtest::FakePrintServer::answering({}, {}, tmtest::tempRoot()), PrintSystem::kBound);
    const struct {
        const char* dialog;
        std::function<void()> open;
    } cases[] = {
        {"File > Save as", [] { SaveSessionAs(); }},
        {"File > Export > To .pbn", [] { ExportHandRecords(PbnDealFile); }},
        {"File > Export > To .dup", [] { ExportHandRecords(DupDealFile); }},
        {"Import hand records",
         [] {
             frmImportFiles dialog;
             dialog.browse(0);
         }},
        {"a report's export file",
         [] { ShowReportFileDialog("PDF|*.pdf", {}, "Ranking", 0, "Export", false, "pdf"); }},
        {"the print dialog's PDF file",
         [] {
             frmPrinterChoice dialog(PrintDestination::pdfFile({}));
             dialog.cmdOutputFile_Click();
         }},
        {"printing without a printer",
         [] {
             tmtest::prompts().answerMessage(PromptResult::Yes);
             DefaultPrinterOrPdfFile();
         }},
    };
    for (const auto& c : cases) {
        ListingPrompts prompts(m_session);
        const PromptService::ScopedInstall installed(prompts);
        c.open();
        EXPECT_EQ(prompts.shown, 1) << c.dialog;
        EXPECT_TRUE(prompts.keptLocks) << c.dialog;
        EXPECT_TRUE(tmtest::HoldsDatabaseLocks(m_session)) << c.dialog;
    }
}

TEST_F(FileDialogsOnTheSessionFolder, TheFolderPickerKeepsTheSessionLocked) {
    const QString folder = QFileInfo(m_session).absolutePath();
    frmSelectFolder::pub_strFolder() = folder;
    frmSelectFolder dialog;
    dialog.Form_Load();
    dialog.show();
    // The director opens the session's folder in the tree.
    auto* tree = dialog.findChild<QTreeView*>("Dir1");
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(model, nullptr);
    tree->expand(model->index(folder));
    tmtest::WaitUntilListed(*model, folder);
    EXPECT_TRUE(tmtest::HoldsDatabaseLocks(m_session));
    dialog.close();
}

} // namespace

// The open session, or the engine's log beside it, typed as the file of an import or an export
// (a slip in the name box): nothing reads it through a descriptor of its own, which would drop
// the program's locks as it closed, and nothing replaces it, which would leave the program's
// results in a file no longer in the folder. Each says why.
TEST_F(FileDialogsOnTheSessionFolder, TheOpenSessionChosenAsAnImportOrAnExportIsLeftAlone) {
    const auto inode = [](const QString& path) {
        struct stat file {};
        return ::stat(QFile::encodeName(path).constData(), &file) == 0 ? file.st_ino : 0;
    };
    const ino_t session = inode(m_session);
    const struct {
        const char* use;
        std::function<void(const QString&)> act;
    } cases[] = {
        {"hand records imported", [](const QString& path) { ReadByteArray(path); }},
        {"a player file loaded", [](const QString& path) { ReadPlayerFile(path); }},
        {"a report layout opened", [](const QString& path) { ReportLayout::read(path); }},
        {"a deal file or report exported",
         [](const QString& path) { WriteFileSafely(path, "exported", "Export"); }},
    };
    for (const QString& path : {m_session, m_session + "-wal"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.use);
            SCOPED_TRACE(path.toStdString());
            try {
                c.act(path);
                ADD_FAILURE() << "not refused";
            } catch (const TmError& error) {
                EXPECT_TRUE(error.description().contains(path))
                    << error.description().toStdString();
            }
            EXPECT_TRUE(tmtest::HoldsDatabaseLocks(m_session));
        }
        EXPECT_FALSE(ReadFirmwareFile(path));
    }
    EXPECT_EQ(inode(m_session), session);
    EXPECT_TRUE(tmtest::HoldsDatabaseLocks(m_session));
}

// Every writer of a file the director names, pointed at a file the program holds under any
// name: the session, the engine's files beside it, a link to it, and another database of the
// program's own (a store). Each is refused before anything is deleted, truncated or renamed
// over, with an error the director sees; each held file keeps its inode, its size and the
// program's locks.
TEST_F(FileDialogsOnTheSessionFolder, EveryWriterRefusesAFileTheProgramHolds) {
    const QString folder = QFileInfo(m_session).absolutePath();
    const QString store = folder + "/Store.db";
    db::Database storeDatabase = db::Database::create(store);
    storeDatabase.execute(QStringLiteral("CREATE TABLE Items (ID INTEGER PRIMARY KEY)"));
    storeDatabase.execute(QStringLiteral("INSERT INTO Items (ID) VALUES (1)"));
    ASSERT_TRUE(tmtest::HoldsDatabaseLocks(store));
    const QString symlink = folder + "/symlink.pdf";
    const QString hardLink = folder + "/hardlink.pdf";
    ASSERT_TRUE(QFile::link(m_session, symlink));
    ASSERT_EQ(
        ::link(QFile::encodeName(m_session).constData(), QFile::encodeName(hardLink).constData()),
        0);
    const auto identity = [](const QString& path) {
        struct stat file {};
        if (::stat(QFile::encodeName(path).constData(), &file) != 0)
            return std::pair<ino_t, off_t>{0, 0};
        return std::pair<ino_t, off_t>{file.st_ino, file.st_size};
    };
    const int sections =
        OpenSession.SessionDatabase.lookup(R"(SELECT COUNT(*) FROM "Section")").toInt32();
    const QString targets[] = {m_session, m_session + "-wal", m_session + "-shm", symlink, hardLink,
                               store,     store + "-wal"};

    // Each writer answers whether it refused the target with an error the director is shown.
    const auto refusedWithError = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const TmError& error) {
            return error.number() == ErrorNumber::FileInUse;
        }
        return false;
    };
    const auto refusedWithBox = [](const std::function<void()>& write) {
        tmtest::prompts().answerMessage(PromptResult::Yes); // replace it?
        tmtest::prompts().answerMessage(PromptResult::Ok);
        write();
        return !tmtest::prompts().messages().empty() &&
               tmtest::prompts().messages().back().text ==
                   "Failed to delete existing file. File has not been saved.";
    };
    const struct {
        const char* writer;
        std::function<bool(const QString&)> refuses;
    } writers[] = {
        {"an export (report, deal file, web page)",
         [&](const QString& path) {
             return refusedWithError([&] { WriteFileSafely(path, "exported", "Export"); });
         }},
        {"a printer writing to a file (the PDF offer, the printer dialog's file)",
         [&](const QString& path) {
             PagedTextPrinter printer([path] { return PrintDestination::pdfFile(path); });
             return refusedWithError([&] {
                 printer.printText("Section A");
                 printer.endDocument();
             });
         }},
        {"a copied file",
         [](const QString& path) {
             const QString source = tmtest::tempRoot() + "/source.txt";
             tmtest::writeTextFile(source, "copied");
             const auto failure = CopyFileSafely(source, path, true);
             return failure && failure->number == ErrorNumber::FileInUse;
         }},
        {"File > Export > To .pbn",
         [&](const QString& path) {
             tmtest::prompts().answerSaveFile(path);
             return refusedWithBox([] { ExportHandRecords(PbnDealFile); });
         }},
        {"File > Save as",
         [&](const QString& path) {
             tmtest::prompts().answerSaveFile(path);
             return refusedWithBox([] { SaveSessionAs(); });
         }},
    };
    for (const QString& target : targets) {
        for (const auto& w : writers) {
            SCOPED_TRACE(w.writer);
            SCOPED_TRACE(target.toStdString());
            tmtest::prompts().clear();
            const auto before = identity(target);
            EXPECT_TRUE(w.refuses(target));
            EXPECT_EQ(identity(target), before);
            EXPECT_TRUE(tmtest::HoldsDatabaseLocks(m_session));
            EXPECT_TRUE(tmtest::HoldsDatabaseLocks(store));
        }
    }
    EXPECT_EQ(storeDatabase.lookup(QStringLiteral("SELECT COUNT(*) FROM Items")).toInt32(), 1);
    EXPECT_EQ(OpenSession.SessionDatabase.lookup(R"(SELECT COUNT(*) FROM "Section")").toInt32(),
              sections);
}
