// Printing, previewing and exporting through CRPrinterExporter, and the files each format
// writes as their own readers see them.

#include "platform/PrintSystem.h"
#include "platform/PrintTarget.h"
#include "platform/PromptService.h"
#include "reports/CROptionsHandler.h"
#include "reports/CRPrinterExporter.h"
#include "reports/CurrentPrinter.h"
#include "reports/ExportFormatChooser.h"
#include "reports/ICrystalExport.h"
#include "reports/IReportCreation.h"
#include "reports/PrinterDialog.h"
#include "reports/ReportErrors.h"
#include "reports/ReportFixture.h"
#include "reports/ReportPagePreview.h"
#include "reports/ReportSettings.h"
#include "reports/frmCRReportViewer.h"
#include "support/FakePrintServer.h"
#include "support/SessionLocks.h"
#include "support/TestHarness.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace tally;

namespace tmtest {
namespace {

// Opens the layout as the hand-record report does, with a title and, when given, a printer of
// the report's own.
class TestCreator final : public IReportCreation {
public:
    // The title and the printer file are read at each call, so a test can change them on the
    // shared creator after SetUp and the next report takes the new values. An empty ownPrinterFile
    // leaves the report without a printer of its own.
    std::shared_ptr<Report> GetReport(const QString& strFullPath) override {
        auto report = m_handler.LoadReportWithCommonParameters(strFullPath);
        report->parameterField("Titel").addCurrentValue(title);
        if (!ownPrinterFile.isEmpty())
            report->selectPrinter("PDF", {}, ownPrinterFile);
        return report;
    }
    QString title = QStringLiteral("Date: 14-12-2026");
    QString ownPrinterFile;

private:
    CROptionsHandler m_handler;
};

// Answers the question for an export format with whatever the test last put in answer. An empty
// answer is the same as a cancelled choice.
class ScriptedFormatChooser final : public ExportFormatChooser {
public:
    std::optional<ExportFormat> choose() override { return answer; }
    std::optional<ExportFormat> answer;
};

// Keeps one exporter wired to one creator for each test. The exporter gets the creator as a shared
// pointer, and the fixture holds on to it, so settings changed through creator reach reports made
// later.
class PrinterExporterTest : public HandRecordSessionTest {
protected:
    // The base SetUp runs first because the session has to exist before a report can be made on
    // it. No export format is set here: exportAs sets one, and the error test depends on there
    // being none at its start.
    void SetUp() override {
        HandRecordSessionTest::SetUp();
        printerExporter.setReportCreator(creator);
        printerExporter.setExportFolder(tempRoot());
        // Only the bare file name is given. The exporter looks for it under the Reports folder of
        // the program, as the path in the error for Missing.rpt shows.
        layout.fileName = QStringLiteral("HandRecords5x3.rpt");
    }

    // Sets the exporter before the export, since ExportReport uses the one set last. The file name
    // is joined to the export folder; CROtherExporter gets an empty name because it asks for its
    // file itself.
    void exportAs(std::shared_ptr<ICrystalExport> exporter, const QString& fileName) {
        printerExporter.setCrystalExporter(std::move(exporter));
        printerExporter.ExportReport(layout, fileName, false);
    }

    // Runs the action and hands back the TmError it raised, so that number, source and description
    // can be checked one by one. Any other exception passes through to the test framework.
    static TmError errorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const TmError& error) {
            return error;
        }
        // Nothing was raised: number 0 makes a comparison with an expected error number fail
        // instead of ending the test early.
        return TmError(0, {});
    }

    std::shared_ptr<TestCreator> creator = std::make_shared<TestCreator>();
    CRPrinterExporter printerExporter;
    CRReportInfo layout;
};

// One copy of the report has 4 pages. With the printer dialog asked for, 2 copies give 2 x 4 = 8;
// without it the same argument of 2 is ignored and 4 pages come out.
TEST_F(PrinterExporterTest, PrintsToAPdfPrinterWithTheCopiesOnlyWhenThePrinterDialogAsked) {
    const QString pdf = outputPath("printed.pdf");
    CurrentPrinter() = PrintDestination::pdfFile(pdf);

    printerExporter.setPrinterDialogRequested(true);
    printerExporter.PrintReport(layout, 2);
    EXPECT_EQ(PdfPageCount(pdf), 8); // "NieuwePagina": each section on its own two pages

    printerExporter.setPrinterDialogRequested(false);
    printerExporter.PrintReport(layout, 2);
    // The second print goes to the same file, so 4 also shows that it replaced the first 8 pages
    // and did not add to them.
    EXPECT_EQ(PdfPageCount(pdf), 4);
    EXPECT_TRUE(prompts().messages().empty());
}

// Two printers are in play: the current one, which is refused because it has no output file, and
// the report's own, which can write. The warning concerns the first, and the 4 pages arrive in the
// file of the second.
TEST_F(PrinterExporterTest, RefusedPrinterWarnsOnceAndPrintingGoesOn) {
    creator->ownPrinterFile = outputPath("own.pdf");
    CurrentPrinter() = PrintDestination::pdfFile({}); // a PDF printer with nowhere to write
    // The answer has to be queued before PrintReport, because the message box is asked and
    // answered inside that call.
    prompts().answerMessage(PromptResult::Ok);
    printerExporter.PrintReport(layout, 1);
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_TRUE(prompts().messages()[0].text.startsWith(
        "Error during printer configuration for Crystal Report:\r482\r"));
    EXPECT_EQ(PdfPageCount(creator->ownPrinterFile), 4);
}

// On a computer without a printer, printing a report offers a PDF file in its place and writes the
// report there, whole. The user takes every offer, says OK to every notice and names the file.
TEST_F(PrinterExporterTest, WithoutAPrinterPrintOffersAPdfFileAndWritesTheReportThere) {
    const tmtest::FakePrintSystem noPrinter(tmtest::FakePrintServer::answering({}, {}, {}),
                                            PrintSystem::kBound);
    // Answers each kind of prompt without a script and records what was asked. The base fixture's
    // prompts need their answers queued beforehand, while here the number and order of the notices
    // may vary.
    class TakingEveryOffer final : public PromptService {
    public:
        PromptResult message(const MessageRequest& request) override {
            texts << request.text;
            // A question with Yes and No is an offer and is accepted; a box with other buttons is
            // taken as a notice and gets OK.
            return request.buttons == PromptButtons::YesNo ? PromptResult::Yes : PromptResult::Ok;
        }
        // Text input and opening a file play no part in this path, so both answer as if cancelled.
        std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
        QString openFile(const FileRequest&) override { return {}; }
        QString saveFile(const FileRequest& request) override {
            filters << request.filter;
            return file;
        }
        QString file;
        QStringList texts;
        QStringList filters;
    } user;
    user.file = outputPath("hand records.pdf");
    // Installed after user is declared, so it is destroyed first and the service never points at a
    // user that is gone.
    const PromptService::ScopedInstall installed(user);
    printerExporter.PrintReport(layout, 1);
    // On a string list, contains looks for a whole entry, so the question must match exactly,
    // while other notices may stand beside it.
    EXPECT_TRUE(user.texts.contains("No printer is installed. Print to a PDF file instead?"))
        << user.texts.join('|').toStdString();
    // Comparing the whole list also proves that the file was asked for exactly once.
    EXPECT_EQ(user.filters, QStringList{"PDF file|*.pdf"});
    EXPECT_EQ(PdfPageCount(user.file), 4);
    const QString text = PdfText(user.file);
    EXPECT_TRUE(text.contains("Section A"));
    EXPECT_TRUE(text.contains("Section B"));
}

TEST_F(PrinterExporterTest, PreviewShowsTheViewerAndIgnoresTheCopies) {
    CurrentPrinter() = PrintDestination::pdfFile(outputPath("never.pdf"));
    printerExporter.setPrintPreviewRequested(true);
    printerExporter.setPrinterDialogRequested(true);
    QString shown;
    // The handler is set up before PrintReport because the viewer is modal: the call returns only
    // after the window has closed, and the checks have to run while it is open.
    tmtest::whenModalShown<frmCRReportViewer>([&shown](frmCRReportViewer* viewer) {
        shown = viewer->windowTitle();
        EXPECT_EQ(viewer->ReportAction, 1);
        // Two copies were asked for with the printer dialog on, which would print 8 pages. The
        // preview still holds the 4 of a single copy.
        EXPECT_EQ(viewer->viewer()->pageCount(), 4);
        viewer->close();
    });
    printerExporter.PrintReport(layout, 2);
    // The title stays empty if the viewer never opened, so this line also catches the case where
    // the checks in the handler did not run.
    EXPECT_EQ(shown, "Tallymaker Control Software - Report Viewer");
    EXPECT_FALSE(QFile::exists(outputPath("never.pdf")));
}

TEST_F(PrinterExporterTest, PreviewFillsTheWindowAfterResizes) {
    frmCRReportViewer viewer;
    viewer.show();
    // The sizes go down and then up again, so a control that only grows or only shrinks with its
    // window would be caught.
    for (const QSize size : {QSize(900, 500), QSize(400, 300), QSize(1200, 800)}) {
        viewer.resize(size);
        // Lets the pending resize and layout events arrive before the geometry is measured.
        QApplication::processEvents();
        EXPECT_EQ(viewer.control()->geometry(), QRect(QPoint(0, 0), viewer.size()));
        EXPECT_EQ(viewer.viewer()->width(), viewer.width());
    }
}

// A computer without a printer has the PDF printer with no output file as its current printer:
// the preview shows the report all the same, without a word about the printer.
TEST_F(PrinterExporterTest, APreviewNeedsNoPrinter) {
    CurrentPrinter() = PrintDestination::pdfFile({});
    printerExporter.setPrintPreviewRequested(true);
    // Starts at 0, so a viewer that is never shown fails the page check below.
    int pages = 0;
    tmtest::whenModalShown<frmCRReportViewer>([&pages](frmCRReportViewer* viewer) {
        pages = viewer->viewer()->pageCount();
        viewer->close();
    });
    printerExporter.PrintReport(layout, 1);
    EXPECT_EQ(pages, 4);
    EXPECT_TRUE(prompts().messages().empty());
}

// The viewer's tools: the pages in turn, the zoom, and printing on the printer the printer
// dialog chooses (none when it is cancelled; an error box when the printer is refused).
TEST_F(PrinterExporterTest, TheViewerPagesZoomsAndPrints) {
    // Plays the printer dialog: it sets the current printer to file and returns the number of
    // copies. The printer is set even when copies is empty, so the cancelled case shows that the
    // empty result alone stops the printing.
    class ChosenPrinter final : public PrinterDialog {
    public:
        std::optional<int> choose(QWidget*) override {
            CurrentPrinter() = PrintDestination::pdfFile(file);
            return copies;
        }
        QString file;
        std::optional<int> copies;
    } printerDialog;
    const PrinterDialog::ScopedInstall printerDialogInstalled(printerDialog);

    frmCRReportViewer viewer;
    viewer.setReportToView(creator->GetReport(GetAppPath() + "/Reports/HandRecords5x3.rpt"));
    viewer.show();
    // Triggers a tool by its object name and returns the page label afterwards, so each step can
    // be checked by the text the user would see.
    const auto trigger = [&viewer](const char* name) {
        viewer.findChild<QAction*>(name)->trigger();
        return viewer.findChild<QLabel*>("lblPage")->text();
    };
    const auto enabled = [&viewer](const char* name) {
        return viewer.findChild<QAction*>(name)->isEnabled();
    };
    EXPECT_EQ(viewer.findChild<QLabel*>("lblPage")->text(), "Page 1 of 4");
    EXPECT_FALSE(enabled("actFirstPage"));
    EXPECT_FALSE(enabled("actPreviousPage"));
    EXPECT_EQ(trigger("actNextPage"), "Page 2 of 4");
    EXPECT_EQ(trigger("actLastPage"), "Page 4 of 4");
    EXPECT_FALSE(enabled("actNextPage"));
    EXPECT_FALSE(enabled("actLastPage"));
    EXPECT_EQ(trigger("actPreviousPage"), "Page 3 of 4");
    EXPECT_EQ(trigger("actFirstPage"), "Page 1 of 4");
    // One step in and two steps out: the first step out only undoes the step in, and the second
    // has to bring the zoom below where it began.
    const qreal zoom = viewer.viewer()->zoomFactor();
    trigger("actZoomIn");
    EXPECT_GT(viewer.viewer()->zoomFactor(), zoom);
    trigger("actZoomOut");
    trigger("actZoomOut");
    EXPECT_LT(viewer.viewer()->zoomFactor(), zoom);

    // No copies have been set yet, so this first print is the cancelled one.
    printerDialog.file = outputPath("cancelled.pdf");
    trigger("actPrint");
    EXPECT_FALSE(QFile::exists(printerDialog.file));
    printerDialog.file = outputPath("viewer.pdf");
    // From here on the dialog is accepted: 2 copies of 4 pages make the 8 counted below. The value
    // stays set for the refused printer further down, so that case is not taken for a cancelled
    // one.
    printerDialog.copies = 2;
    trigger("actPrint");
    EXPECT_EQ(PdfPageCount(printerDialog.file), 8);
    // No message so far, so the single one counted below belongs to the refused printer.
    EXPECT_TRUE(prompts().messages().empty());

    printerDialog.file.clear(); // a PDF printer with nowhere to write
    prompts().answerMessage(PromptResult::Ok);
    trigger("actPrint");
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages()[0].text, "The PDF printer has no output file");
}

// The setters signal without comparing old and new values. The calls made in SetUp are not in the
// list, because the slot is connected only here.
TEST_F(PrinterExporterTest, PropertyChangedOnEveryWriteAlsoWithTheSameValue) {
    QStringList changed;
    QObject::connect(&printerExporter, &CRPrinterExporter::PropertyChanged,
                     [&changed](const QString& name) { changed << name; });
    printerExporter.setPrintPreviewRequested(false);
    printerExporter.setPrintPreviewRequested(false);
    printerExporter.setPrinterDialogRequested(true);
    printerExporter.setCrystalExporter(nullptr);
    printerExporter.setExportFolder("/tmp");
    printerExporter.setSkipReportCreation(false);
    // Six setters are called but four names are expected: the export folder and the skipping of
    // the report creation change without a signal.
    EXPECT_EQ(changed, QStringList({"PrintPreviewRequested", "PrintPreviewRequested",
                                    "PrinterDialogRequested", "CrystalExporter"}));
}

// Each error keeps its own number and description, while its source becomes the exporter's method
// that was called.
TEST_F(PrinterExporterTest, ErrorsAreRaisedAgainWithThisClassSources) {
    const QString print = "Procedure: PrintReport, Module: Class Module CRPrinterExporter";
    const QString exportSource = "Procedure: ExportReport, Module: Class Module CRPrinterExporter";
    CRReportInfo missing;
    missing.fileName = QStringLiteral("Missing.rpt");

    const TmError notFound = errorOf([&] { printerExporter.PrintReport(missing, 1); });
    EXPECT_EQ(notFound.number(), ReportError::ReportNotFound);
    EXPECT_EQ(notFound.source(), print);
    EXPECT_TRUE(notFound.description().startsWith("No report found on location: "));
    EXPECT_TRUE(notFound.description().endsWith("/Reports/Missing.rpt"));

    const TmError noExporter =
        errorOf([&] { printerExporter.ExportReport(layout, "x.pdf", false); });
    EXPECT_EQ(noExporter.number(), ErrorNumber::ObjectVariableNotSet);
    EXPECT_EQ(noExporter.source(), exportSource);

    // An exporter is set first, because a missing one raises the same error number. The word
    // "skipped" in the description then tells the two causes apart.
    printerExporter.setCrystalExporter(std::make_shared<CRAdobeReaderExporter>());
    printerExporter.setSkipReportCreation(true);
    const TmError skipped = errorOf([&] { printerExporter.ExportReport(layout, "x.pdf", false); });
    EXPECT_EQ(skipped.number(), ErrorNumber::ObjectVariableNotSet);
    EXPECT_TRUE(skipped.description().contains("skipped"));
    EXPECT_EQ(skipped.source(), exportSource);

    // A new exporter that was never given a creator; the fixture's own received one in SetUp.
    CRPrinterExporter withoutCreator;
    EXPECT_EQ(errorOf([&] { withoutCreator.PrintReport(layout, 1); }).number(),
              ErrorNumber::ObjectVariableNotSet);
}

// The folder is only named, never made. The export has to fail on it and must not create it on the
// way.
TEST_F(PrinterExporterTest, MissingFolderGivesTheErrorAndNoFile) {
    const QString folder = outputPath("missing");
    printerExporter.setExportFolder(folder);
    const TmError error =
        errorOf([&] { exportAs(std::make_shared<CRAdobeReaderExporter>(), "r.pdf"); });
    EXPECT_EQ(error.number(), ErrorNumber::PathNotFound);
    EXPECT_EQ(error.source(), "Procedure: ExportReport, Module: Class Module CRPrinterExporter");
    EXPECT_TRUE(error.description().contains(folder + "/r.pdf"));
    EXPECT_FALSE(QDir(folder).exists());
}

// The title holds the characters that have a meaning in HTML, so a writer that does not escape
// them would produce a tag named night.
TEST_F(PrinterExporterTest, EachFormatIsReadByItsOwnReader) {
    creator->title = QStringLiteral("Club <night> & more");

    exportAs(std::make_shared<CRAdobeReaderExporter>(), "r.pdf");
    EXPECT_EQ(PdfPageCount(outputPath("r.pdf")), 4);

    exportAs(std::make_shared<CRHTMLExporter>(), "r.html");
    RunTool("xmllint", {"--html", "--noout", outputPath("r.html")});
    const QString html = readTextFile(outputPath("r.html"));
    EXPECT_TRUE(html.contains("<title>Club &lt;night&gt; &amp; more</title>"));
    EXPECT_FALSE(html.contains("<night>"));

    exportAs(std::make_shared<CRWordExporter>(), "r.odt");
    // The mimetype entry is how an OpenDocument file states its type, and it is compared whole, so
    // even a trailing line break would fail.
    EXPECT_EQ(RunTool("unzip", {"-p", outputPath("r.odt"), "mimetype"}),
              "application/vnd.oasis.opendocument.text");
    const QString content = RunTool("unzip", {"-p", outputPath("r.odt"), "content.xml"});
    EXPECT_EQ(content.count(QRegularExpression("Board \\d+ ")), 40);
    EXPECT_TRUE(content.contains("\u2660 AKQJ1098765432"));

    exportAs(std::make_shared<CRExcelExporter>(), "r.xlsx");
    const QString sheet =
        RunTool("unzip", {"-p", outputPath("r.xlsx"), "xl/worksheets/sheet1.xml"});
    // The space after row keeps longer tag names that begin with the same letters out of the
    // count.
    EXPECT_EQ(sheet.count("<row "), 41); // a header row and one per board
    // A workbook can keep cell texts in a table of their own, with only an index in the sheet, so
    // the texts are looked for there.
    const QString strings = RunTool("unzip", {"-p", outputPath("r.xlsx"), "xl/sharedStrings.xml"});
    EXPECT_TRUE(strings.contains("AKQJ1098765432"));
    EXPECT_TRUE(strings.contains("N \u2660"));
}

// A holding such as 10-5-3 is text ("1053"), never the number 1053; each column is named once.
TEST_F(PrinterExporterTest, SpreadsheetsKeepHoldingsAsTextAndNameEachColumnOnce) {
    // Board 2 of section A gets holdings without honours: North's spades 10-5-3.
    const QStringList holdings = {"T53",  "AKQJ", "AKQ", "AKQ", "AKQJ", "T98", "JT9",  "JT9",
                                  "9876", "765",  "876", "876", "42",   "432", "5432", "5432"};
    // The fields are built seat by seat and, within a seat, suit by suit, in the same order as
    // holdings. The first pair is therefore NorthSpades with T53, the fifth EastSpades with AKQJ.
    // Changing one order without the other would put cards in the wrong hand.
    QStringList fields;
    for (const char* seat : {"North", "East", "South", "West"})
        for (const char* suit : {"Spades", "Hearts", "Diamonds", "Clubs"})
            fields << QString(R"("%1%2"=?)").arg(seat, suit);
    QVariantList values(holdings.begin(), holdings.end());
    OpenSession.SessionDatabase.execute(
        QString(R"(UPDATE "HandRecord" SET %1 WHERE "Section"=1 AND "Board"=2)")
            .arg(fields.join(',')),
        values);
    exportAs(std::make_shared<CRExcelExporter>(), "r.xlsx");
    const QString sheetXml = outputPath("sheet1.xml");
    const QString stringsXml = outputPath("sharedStrings.xml");
    // The parts are saved as files of their own because xmllint is given a file to query.
    writeTextFile(
        sheetXml,
        RunTool("unzip", {"-p", outputPath("r.xlsx"), "xl/worksheets/sheet1.xml"}).toUtf8());
    writeTextFile(stringsXml,
                  RunTool("unzip", {"-p", outputPath("r.xlsx"), "xl/sharedStrings.xml"}).toUtf8());
    // Returns one entry for each line of output and drops empty ones, so a query that finds
    // nothing gives an empty list. The queries use local-name() because the elements of a sheet
    // are in a namespace.
    const auto xpath = [](const QString& file, const QString& expression) {
        QStringList found = RunTool("xmllint", {"--xpath", expression, file}).split('\n');
        found.removeAll(QString());
        return found;
    };
    const QStringList strings =
        xpath(stringsXml, "//*[local-name()='si']/*[local-name()='t']/text()");
    // Columns E to T hold the sixteen holdings: every cell there is a shared string.
    const QString holdingCells =
        "//*[local-name()='row'][@r>1]/*[local-name()='c'][string-length(translate(@r,"
        "'0123456789',''))=1 and contains('EFGHIJKLMNOPQRST',substring(@r,1,1))]";
    // The query strips the digits from a cell's address to get its column: E3 leaves E and is
    // kept, AE3 leaves AE and is not. Row 1 is left out because it holds the headings.
    EXPECT_EQ(xpath(sheetXml, "count(" + holdingCells + "[not(@t='s')])"), QStringList{"0"});
    const QStringList holdingIndexes =
        xpath(sheetXml, holdingCells + "/*[local-name()='v']/text()");
    // 40 boards with 16 holdings each make 640 cells.
    ASSERT_EQ(holdingIndexes.size(), 40 * 16);
    int digitsOnly = 0;
    for (const QString& index : holdingIndexes)
        digitsOnly += QRegularExpression("^\\d+$").match(strings.value(index.toInt())).hasMatch();
    // All ten come from board 2. T53 and T98 are written 1053 and 1098, and the eight holdings of
    // South and West have only digits. The other six have an ace, king, queen or jack, and no
    // other board adds a holding of digits alone.
    EXPECT_EQ(digitsOnly, 10);
    // Row 1 is the header and row 2 is board 1, so board 2 is in row 3. Column E is North's
    // spades.
    EXPECT_EQ(xpath(sheetXml, "string(//*[local-name()='c'][@r='E3']/@t)"), QStringList{"s"});
    EXPECT_EQ(
        strings.value(xpath(sheetXml, "string(//*[local-name()='c'][@r='E3']/*[local-name()='v'])")
                          .value(0)
                          .toInt()),
        "1053");
    // The board, tricks and points stay numbers.
    EXPECT_EQ(xpath(sheetXml, "string(//*[local-name()='c'][@r='B2']/*[local-name()='v'])"),
              QStringList{"1"});
    // A cell without a type attribute is a number, so an empty result is what is wanted here.
    EXPECT_EQ(xpath(sheetXml, "string(//*[local-name()='c'][@r='B2']/@t)"), QStringList{});

    QStringList header;
    for (const QString& index :
         xpath(sheetXml,
               "//*[local-name()='row'][@r=1]/*[local-name()='c']/*[local-name()='v']/text()"))
        header << strings.value(index.toInt());
    ASSERT_EQ(header.size(), 44);
    // A set drops duplicates, so 44 entries left of 44 means that no two columns share a name.
    EXPECT_EQ(QSet<QString>(header.begin(), header.end()).size(), 44)
        << header.join('|').toStdString();
    EXPECT_TRUE(header.contains("N \u2660"));
    // The holding and the tricks of the same seat and suit would otherwise both be called by seat
    // and symbol alone.
    EXPECT_TRUE(header.contains("N \u2660 tricks"));

    ScriptedFormatChooser chooser;
    const ExportFormatChooser::ScopedInstall installed(chooser);
    chooser.answer = ExportFormat::Csv;
    prompts().answerSaveFile(outputPath("r.csv"));
    exportAs(std::make_shared<CROtherExporter>(), QString());
    // Splitting on each comma is enough for this line as long as no heading contains one.
    const QStringList csvHeader =
        readTextFile(outputPath("r.csv")).split("\r\n").value(0).split(',');
    EXPECT_EQ(csvHeader, header);
}

TEST_F(PrinterExporterTest, OtherFormatsAskForFormatAndFile) {
    ScriptedFormatChooser chooser;
    const ExportFormatChooser::ScopedInstall installed(chooser);
    const auto other = std::make_shared<CROtherExporter>();
    // This exporter asks for its file at export time, so a path set beforehand is dropped and
    // reads back empty.
    other->setExportFilePath("ignored");
    EXPECT_EQ(other->ExportFilePath(), "");

    chooser.answer = ExportFormat::Text;
    prompts().answerSaveFile(outputPath("r")); // the extension is added
    exportAs(other, QString());
    const QString text = readTextFile(outputPath("r.txt"));
    EXPECT_TRUE(text.contains("Board 20 W/All"));
    EXPECT_TRUE(text.contains("N: \u2660 AKQJ1098765432"));

    chooser.answer = ExportFormat::Csv;
    prompts().answerSaveFile(outputPath("r.csv"));
    exportAs(other, QString());
    const QStringList lines = readTextFile(outputPath("r.csv")).split("\r\n", Qt::SkipEmptyParts);
    // The header and 40 boards. Empty parts are skipped so that a line break at the end of the
    // file does not count as a line.
    ASSERT_EQ(lines.size(), 41);
    // The fifth field is North's spades. North holds all thirteen, so the three other suits are
    // void and written as a dash.
    EXPECT_TRUE(lines[1].startsWith("A,1,N,-,AKQJ1098765432,-,-,-,"));

    chooser.answer.reset(); // cancelled: nothing is asked or written
    exportAs(other, QString());
    // The two requests are those of the text and CSV exports; the cancelled choice added none.
    EXPECT_EQ(prompts().fileRequests().size(), 2u);
}

} // namespace
} // namespace tmtest

namespace tmtest {
namespace {

// The PDF file a printer writes is the session, or a link to it, named in the printer dialog: the
// report is refused before the file is touched, and the session keeps its inode, its size and
// the program's locks.
TEST_F(PrinterExporterTest, APrinterFileTheProgramHoldsIsRefusedUntouched) {
    const QString session = OpenSession.SessionDatabase.name();
    const QString link = outputPath("ranking.pdf");
    // A hard link gives the same file a second name, so comparing paths would not show that it is
    // the session. The step is asserted because the link case below means nothing without it.
    ASSERT_EQ(::link(QFile::encodeName(session).constData(), QFile::encodeName(link).constData()),
              0);
    // A file replaced under the same name would get another inode, and one emptied or written to
    // would usually change its size, so the pair shows either.
    const auto identity = [&session] {
        struct stat file {};
        ::stat(QFile::encodeName(session).constData(), &file);
        return std::pair<ino_t, off_t>{file.st_ino, file.st_size};
    };
    const auto before = identity();
    // The session by its own name, by the linked name, and the write-ahead log that SQLite keeps
    // beside a database.
    for (const QString& target : {session, link, session + "-wal"}) {
        SCOPED_TRACE(target.toStdString());
        CurrentPrinter() = PrintDestination::pdfFile(target);
        EXPECT_EQ(errorOf([&] { printerExporter.PrintReport(layout, 1); }).number(),
                  ErrorNumber::FileInUse);
        EXPECT_EQ(identity(), before);
        // On POSIX systems, closing any descriptor of a file drops the locks the process holds on
        // it. Merely opening and closing the session to look at it could therefore lose them, with
        // inode and size unchanged.
        EXPECT_TRUE(HoldsDatabaseLocks(session));
    }
    // Looks for files left beside a target with something added after .pdf, hidden ones included:
    // a refused print leaves none behind.
    EXPECT_TRUE(QDir(tempRoot()).entryList({"*.pdf.*"}, QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
} // namespace tmtest
