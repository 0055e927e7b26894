// Every file dialog of the program, pointed at the open session's folder, lists that folder
// without dropping the program's hold on the session file: a list that opened and closed the
// session file to type it would leave it unlocked, and the scoring program's next close would
// delete the write-ahead log that the program's results are in.

#include "database/OpenSessionFixture.h"
#include "database/SaveSessionAs.h"
#include "handrecords/ImportFilesDialog.h"
#include "options/SelectFolder.h"
#include "platform/PdfFileOffer.h"
#include "reports/ReportSettings.h"
#include "support/SessionLocks.h"
#include "support/TestHarness.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPrinterInfo>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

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
    const bool printerInstalled = !QPrinterInfo::defaultPrinter().isNull();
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
        {"printing without a printer",
         [printerInstalled] {
             if (printerInstalled)
                 return;
             tmtest::prompts().answerMessage(PromptResult::Yes);
             DefaultPrinterOrPdfFile(QPrinter::HighResolution);
         }},
    };
    for (const auto& c : cases) {
        ListingPrompts prompts(m_session);
        const PromptService::ScopedInstall installed(prompts);
        c.open();
        if (!printerInstalled || std::string_view(c.dialog) != "printing without a printer")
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
