// The PDF file offered in place of a printer on a computer that has none: the name the user types
// is completed as a file dialog with a pattern completes it, and a file it would replace without
// having been asked about is kept unless the user says otherwise.

#include "platform/PdfFileOffer.h"
#include "platform/PrintSystem.h"
#include "platform/PrintTarget.h"
#include "platform/TextPrinter.h"

#include "platform/Error.h"
#include "support/FakePrintServer.h"
#include "support/FileSizeLimit.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tally;

namespace {

// The page count of a PDF file as the outside tool `pdfinfo` reads it; 0 when it cannot.
int pdfPages(const QString& path) {
    QProcess info;
    info.start("pdfinfo", {path});
    if (!info.waitForFinished(60000) || info.exitCode() != 0)
        return 0;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Pages:"))
            return line.section(':', 1).trimmed().toInt();
    return 0;
}

// Prints one page with a line of text to the destination.
void printPage(const PrintDestination& destination, const char* text = "Section A") {
    PrintTarget target(destination, {}, "test");
    target.painter().drawText(100, 100, text);
    target.finish();
}

// A computer without a printer: printing offers a PDF file.
tmtest::FakePrintSystem noPrinter() {
    return tmtest::FakePrintSystem(tmtest::FakePrintServer::answering({}, {}, {}),
                                   PrintSystem::kBound);
}

TEST(PdfFileOffer, ANameWithoutAnExtensionGetsIt) {
    const auto computer = noPrinter();
    const QString folder = tmtest::tempRoot();
    const struct Case {
        const char* typed;
        const char* written;
    } cases[] = {
        {"all scores", "all scores.pdf"},
        {"report.txt", "report.txt"}, // an extension of its own stands
        {"scores.pdf", "scores.pdf"},
        {"SCORES 2.PDF", "SCORES 2.PDF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        tmtest::prompts().answerMessage(PromptResult::Yes);
        tmtest::prompts().answerSaveFile(folder + '/' + c.typed);
        const std::optional<PrintDestination> printer = DefaultPrinterOrPdfFile();
        ASSERT_TRUE(printer);
        EXPECT_EQ(*printer, PrintDestination::pdfFile(folder + '/' + c.written));
        printPage(*printer);
        EXPECT_EQ(pdfPages(folder + '/' + c.written), 1);
    }
    EXPECT_FALSE(QFile::exists(folder + "/all scores"));
    EXPECT_FALSE(QFile::exists(folder + "/report.txt.pdf"));
    EXPECT_EQ(tmtest::prompts().messages().size(), std::size(cases)) << "the offers alone";
}

// The file dialog asked about the name as typed: the completed name that is a file already is
// replaced only when the user says so.
TEST(PdfFileOffer, AFileTheCompletedNameWouldReplaceIsAskedAbout) {
    const auto computer = noPrinter();
    const QString typed = tmtest::tempRoot() + "/monday";
    const QString existing = typed + ".pdf";
    for (const PromptResult answer : {PromptResult::No, PromptResult::Yes}) {
        SCOPED_TRACE(answer == PromptResult::Yes ? "replaced" : "kept");
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the scores of last Monday");
        file.close();
        tmtest::prompts().clear();
        tmtest::prompts().answerMessage(PromptResult::Yes);
        tmtest::prompts().answerSaveFile(typed);
        tmtest::prompts().answerMessage(answer);
        const std::optional<PrintDestination> printer = DefaultPrinterOrPdfFile();
        ASSERT_EQ(tmtest::prompts().messages().size(), 2u);
        const MessageRequest& asked = tmtest::prompts().messages()[1];
        EXPECT_EQ(asked.text, existing + "\rFile already exists. Overwrite existing file?");
        EXPECT_EQ(asked.defaultButton, 2) << "keeping it is the default";
        if (answer == PromptResult::No) {
            EXPECT_FALSE(printer);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "the scores of last Monday");
            file.close();
        } else {
            ASSERT_TRUE(printer);
            printPage(*printer);
            EXPECT_EQ(pdfPages(existing), 1);
        }
    }
}

} // namespace

namespace {

// Declining the offer, or cancelling its file dialog, is the user's choice: nothing is printed,
// no error is raised, and the next document is offered again.
TEST(PdfFileOffer, ATextDocumentDeclinedOrCancelledIsNoError) {
    const auto computer = noPrinter();
    PagedTextPrinter printer([] { return DefaultPrinterOrPdfFile(); });
    const auto declined = [] { tmtest::prompts().answerMessage(PromptResult::No); };
    const auto cancelled = [] {
        tmtest::prompts().answerMessage(PromptResult::Yes);
        tmtest::prompts().answerSaveFile("");
    };
    for (const auto& answer : {std::function<void()>(declined), std::function<void()>(cancelled)}) {
        tmtest::prompts().clear();
        answer();
        EXPECT_NO_THROW({
            printer.printText("Section A");
            printer.newPage();
            printer.printText("Section B");
            printer.endDocument();
        });
        EXPECT_EQ(tmtest::prompts().messages().size(), 1u) << "asked once a document";
    }
}

// The document goes to a new file beside the one named, renamed over it once it has ended: a
// link to the old file keeps the old content, and a document that fails leaves the old file.
TEST(PdfFileOffer, APrintedFileReplacesTheOldOneWhole) {
    const QString folder = tmtest::tempRoot() + "/printed";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/scores.pdf";
    tmtest::writeTextFile(target, "last week's scores");
    ASSERT_EQ(::link(QFile::encodeName(target).constData(),
                     QFile::encodeName(folder + "/old.pdf").constData()),
              0);
    PagedTextPrinter printer([target] { return PrintDestination::pdfFile(target); });
    printer.printText("Section A");
    EXPECT_EQ(tmtest::readTextFile(target), "last week's scores") << "nothing in place yet";
    printer.endDocument();
    EXPECT_EQ(pdfPages(target), 1);
    EXPECT_EQ(tmtest::readTextFile(folder + "/old.pdf"), "last week's scores");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no new file left beside it";
}

// A document that cannot be put in place raises, keeps the old file and leaves nothing beside
// it: a target that is a folder fails the rename, and a full volume cuts the document short,
// at a new page or at its end (where the PDF engine reports no failure of its own).
TEST(PdfFileOffer, APrintedFileThatFailsKeepsTheOldOne) {
    const QString folder = tmtest::tempRoot() + "/printed";
    ASSERT_TRUE(QDir().mkpath(folder + "/scores.pdf/inside"));
    const QString old = folder + "/old.pdf";
    tmtest::writeTextFile(old, "last week's scores");
    const struct {
        const char* name;
        QString target;
        int pages;
        rlim_t limit;
    } cases[] = {
        {"a folder", folder + "/scores.pdf", 1, RLIM_INFINITY},
        {"cut at a new page", old, 20, 600},
        {"cut at the end", old, 1, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PagedTextPrinter printer([target = c.target] { return PrintDestination::pdfFile(target); });
        long error = 0;
        try {
            const tmtest::FileSizeLimit limit(c.limit);
            for (int page = 0; page < c.pages; ++page) {
                if (page > 0)
                    printer.newPage();
                printer.printText(QString("Section A, page %1\n").arg(page).repeated(40));
            }
            printer.endDocument();
        } catch (const TmError& failure) {
            error = failure.number();
        }
        EXPECT_NE(error, 0);
        EXPECT_TRUE(QFileInfo(folder + "/scores.pdf/inside").isDir());
        EXPECT_EQ(tmtest::readTextFile(old), "last week's scores");
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"old.pdf"});
    }
}

} // namespace

// Each document printed to a file replaces the one before it, and leaves nothing beside it.
TEST(PdfFileOffer, EachDocumentToAFileReplacesTheOneBefore) {
    const QString folder = tmtest::tempRoot() + "/reprinted";
    ASSERT_TRUE(QDir().mkpath(folder));
    const PrintDestination scores = PrintDestination::pdfFile(folder + "/scores.pdf");
    for (const char* text : {"first", "second"}) {
        SCOPED_TRACE(text);
        printPage(scores, text);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"scores.pdf"});
        EXPECT_EQ(pdfPages(scores.name), 1);
    }
}
