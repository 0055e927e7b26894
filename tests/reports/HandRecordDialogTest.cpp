// The hand-record report from File > Print: its parameters, the print and export dialog and the
// section option panel.

#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "platform/LocaleFormats.h"
#include "platform/PrintTarget.h"
#include "platform/PromptService.h"
#include "platform/SettingsStore.h"
#include "reports/CRPrinterExporter.h"
#include "reports/CRResultReportsHelper.h"
#include "reports/CRTeamsSessionHandler.h"
#include "reports/CompetitieStandControl.h"
#include "reports/CurrentPrinter.h"
#include "reports/ExportFormatChooser.h"
#include "reports/PrinterDialog.h"
#include "reports/ReportFixture.h"
#include "reports/frmCRExportPrint.h"
#include "reports/frmCRReportViewer.h"
#include "support/TestHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tally;

namespace tmtest {
namespace {

// Drives the print and export dialog of the hand-record report, either opened by PrintHandRecords
// as from the menu or built by openDialog. In the fixture one CRTeamsSessionHandler serves both
// sides: the option panel writes the chosen section into it, and the exporter gets its report from
// it. Scripted choosers and prompts() take the place of the dialogs a user would answer, so an
// answer has to be set before the click that asks for it. Results are read from the stored
// settings, the recorded prompts and the PDF files written.
class ScriptedPrinterDialog final : public PrinterDialog {
public:
    // With no answer set, the dialog counts as cancelled; a number is the copies to print.
    std::optional<int> choose(QWidget*) override {
        ++shown;
        return answer;
    }
    std::optional<int> answer;
    int shown = 0;
};

class ScriptedFormatChooser final : public ExportFormatChooser {
public:
    // Counts the question and cancels it, so a test can see that it was asked without an export
    // following.
    std::optional<ExportFormat> choose() override {
        ++asked;
        return std::nullopt;
    }
    int asked = 0;
};

// Gives the hand-record report of a layout file that is not there.
class MissingLayoutCreator final : public IReportCreation {
public:
    // The path asked for is ignored, but a real handler does the loading, so the error is the one
    // a lost layout file truly gives.
    std::shared_ptr<Report> GetReport(const QString&) override {
        return handler.GetReport(tempRoot() + "/gone.rpt");
    }
    CRTeamsSessionHandler handler;
};

QString tcs(const QString& section, const QString& key) {
    return SettingsStore::get("TCS", section, key);
}

// Looks through the whole tree below the parent by object name, so renaming a widget breaks these
// tests; the failure then tells which name was not found.
template <typename T> T* child(QWidget* parent, const char* name) {
    T* const found = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Runs `inside` once the modal dialog of File > Print is up, then closes it.
void whileDialogOpen(const std::function<void(frmCRExportPrint&)>& inside) {
    // Has to be set up before the call that opens the dialog, because that call does not return
    // while the dialog is up. `inside` is captured by value: the callback runs after this function
    // has returned and the caller's temporary is gone.
    tmtest::whenModalShown<frmCRExportPrint>([inside](frmCRExportPrint* dialog) {
        inside(*dialog);
        child<QPushButton>(dialog, "cmdSluiten")->click();
    });
}

// The rows of a table as the outside ODBC tool `isql` counts them through a data source;
// empty when it cannot connect.
QString countThroughDataSource(const QString& dataSource, const QString& table) {
    QProcess isql;
    // Batch mode with a column delimiter leaves the bare number in the output, without prompts or
    // a table frame around it.
    isql.start("isql", {"-b", "-d|", dataSource});
    isql.write(("SELECT COUNT(*) FROM \"" + table + "\"\n").toUtf8());
    // The end of its input makes isql finish; with the channel left open it would wait for another
    // statement.
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    // The empty text keeps a failed connection apart from a table without rows, which gives "0".
    if (isql.exitCode() != 0)
        return {};
    return QString::fromUtf8(isql.readAllStandardOutput()).trimmed();
}

class HandRecordDialogTest : public HandRecordSessionTest {
protected:
    void SetUp() override {
        HandRecordSessionTest::SetUp();
        // Printing goes into a PDF file, so a test can tell by the file whether anything was
        // printed and by its pages how many copies.
        CurrentPrinter() = PrintDestination::pdfFile(outputPath("printed.pdf"));
    }

    // A dialog as the hand-record report opens it, with the panel of `handler`.
    std::unique_ptr<frmCRExportPrint> openDialog(std::shared_ptr<IReportCreation> creator = {}) {
        // A creator given here replaces just the source of the report; the panel still works on
        // the fixture's handler.
        auto dialog = std::make_unique<frmCRExportPrint>();
        // The two names joined form the key the last layout is stored under,
        // "ZittingSpelverdelingen" in "LastReport".
        dialog->SetReports("Zitting", "Spelverdelingen");
        dialog->SetUserControl("WTCP.CompetitieStandControl", *handler);
        auto printerExporter = std::make_shared<CRPrinterExporter>();
        printerExporter->setReportCreator(creator ? creator : handler);
        dialog->setPrinterExporter(printerExporter);
        return dialog;
    }

    // Made anew for each test, as the fixture is, so a section or title changed in one test does
    // not reach the next.
    std::shared_ptr<CRTeamsSessionHandler> handler = [] {
        auto made = std::make_shared<CRTeamsSessionHandler>();
        made->Sections = {{" 1", "Section A"}, {" 2", "Section B"}};
        made->SectionId = 1;
        return made;
    }();
    ScriptedPrinterDialog printerDialog;
    // Must stay below printerDialog: members are destroyed in reverse order, so the dialog is
    // uninstalled before the object it points to goes away.
    const PrinterDialog::ScopedInstall printerDialogInstalled{printerDialog};
};

TEST_F(HandRecordDialogTest, PrintHandRecordsOffersTheSessionsSectionsInOrder) {
    // Section 2 moves to 5 first. The other way round both rows would have ID 2 for a moment, and
    // the second statement would then change both.
    OpenSession.SessionDatabase.execute(
        R"(UPDATE "Section" SET "ID"=5, "Letter"='E' WHERE "ID"=2)");
    OpenSession.SessionDatabase.execute(
        R"(UPDATE "Section" SET "ID"=2, "Letter"='B' WHERE "ID"=1)");
    FakeClock clock;
    clock.set(QDateTime(QDate(2026, 12, 13), QTime(20, 0)));
    // The title carries the day's date, so the clock is fixed before the report is set up.
    const Clock::ScopedInstall clockInstalled(clock);
    whileDialogOpen([](frmCRExportPrint& dialog) {
        auto* panel = qobject_cast<CompetitieStandControl*>(dialog.CrystalReportOptionsControl());
        ASSERT_NE(panel, nullptr);
        // This is the handler PrintHandRecords made from the open session, not the one of the
        // fixture.
        const CRTeamsSessionHandler& made = *panel->Handler();
        EXPECT_EQ(made.Sections,
                  CRTeamsSessionHandler::SectionList({{" 2", "Section B"}, {" 5", "Section E"}}));
        // The first section on offer, not a fixed 1: the session now has just sections 2 and 5.
        EXPECT_EQ(made.TISection, 2);
        EXPECT_EQ(made.SpelverdelingTitel, "Date: " + ShortDateText(QDate(2026, 12, 13)));
        EXPECT_EQ(made.ReportParameters().front().value, "UG");
        EXPECT_EQ(dialog.windowTitle(), "Print/export");
    });
    PrintHandRecords();
    // Closing the dialog stored the layout, though nothing was printed or exported.
    EXPECT_EQ(tcs("LastReport", "ZittingSpelverdelingen"), "HandRecords5x3.rpt");
}

// While the dialog of File > Print is open, the data source "TCSDSN" reaches the open session;
// closing the dialog removes it.
TEST_F(HandRecordDialogTest, TheReportDataSourceReachesTheSessionWhileTheDialogIsOpen) {
    const QString sections =
        OpenSession.SessionDatabase.lookup(R"(SELECT COUNT(*) FROM "Section")").toText();
    // With no sections the later match would prove little, so the test stops here in that case.
    ASSERT_NE(sections, "0");
    // Nothing may be reachable before the dialog opens; otherwise a data source left over from
    // earlier could pass for the new one.
    EXPECT_EQ(countThroughDataSource("TCSDSN", "Section"), "");
    QString seen;
    whileDialogOpen(
        [&seen](frmCRExportPrint&) { seen = countThroughDataSource("TCSDSN", "Section"); });
    PrintHandRecords();
    EXPECT_EQ(seen, sections);
    EXPECT_EQ(countThroughDataSource("TCSDSN", "Section"), "");
    // ODBCINI names the file that lists the data sources, so this shows that the entry itself is
    // gone and not merely its connection.
    EXPECT_FALSE(readTextFile(qEnvironmentVariable("ODBCINI")).contains("TCSDSN"));
}

TEST_F(HandRecordDialogTest, PrintHandRecordsWithoutASessionShowsTheErrorBoxOnly) {
    OpenSession.SessionDatabase = db::Database();
    // Queued beforehand, because the error box asks for its answer inside PrintHandRecords.
    prompts().answerMessage(PromptResult::Yes);
    PrintHandRecords();
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_TRUE(prompts().messages()[0].text.contains("PrintHandRecords"));
}

// A label's "&" marks a key only when the label names the control it leads to; without one the
// "&" would show as it stands ("&Report:").
TEST_F(HandRecordDialogTest, EveryLabelWithAnAccessKeyLeadsToItsControl) {
    const auto dialog = openDialog();
    dialog->show();
    int marked = 0;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        // "&&" shows a plain ampersand and marks no key, so it is taken out first: "A && B" is
        // skipped, "&Report:" is checked. The removal works on a copy of the text.
        if (!label->text().remove("&&").contains('&'))
            continue;
        ++marked;
        EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
    }
    // Without this the test would pass even if the loop had found no label to check.
    EXPECT_GE(marked, 1);
    EXPECT_EQ(child<QLabel>(dialog.get(), "Label2")->buddy(),
              child<QComboBox>(dialog.get(), "cboLayout"));
}

TEST_F(HandRecordDialogTest, ReportParametersInOrderWithTheirTypes) {
    handler->SectionId = 2;
    handler->TISection = 1;
    handler->SpelverdelingTitel = "Date: 13-12-2026";
    // The order matters as well as the values, since the loop below compares by position. LijnID
    // carries the handler's SectionId, here 2, and TISection stays a number of its own, here 1.
    const std::vector<std::pair<QString, QVariant>> expected = {
        {"Uitslag", "UG"},
        {"LijnID", QVariant::fromValue<qint16>(2)},
        {"TISection", QVariant::fromValue<qint16>(1)},
        {"Titel", "Date: 13-12-2026"},
        {"TitelRapport", "Hand records"},
        {"KTBoer", "J"},
        {"KTVrouw", "Q"},
        {"KTKoning", "K"},
        {"KTAas", "A"},
        {"WRNoord", "N"},
        {"WROost", "E"},
        {"WRZuid", "S"},
        {"WRWest", "W"},
        {"Spel", "Board"},
        {"KWNiemand", "-"},
        {"KWNoordZuid", "NS"},
        {"KWOostWest", "EW"},
        {"KWAllen", "All"},
        {"SansAtout", "NT"},
        {"Lijn", "Section"},
        {"Pagina", "Page"}};
    const QList<NamedParameter> given = handler->ReportParameters();
    // Stops the test on a wrong count, so that the loop does not read past the end of the list.
    ASSERT_EQ(given.size(), 21);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(given[int(i)].name, expected[i].first) << i;
        EXPECT_EQ(given[int(i)].value, expected[i].second) << i;
        // QVariant treats equal numbers of different integer types as equal, so a plain int would
        // pass the line above; the type needs its own check.
        EXPECT_EQ(given[int(i)].value.typeId(), expected[i].second.typeId()) << i;
    }

    // An empty title drops "Titel" altogether instead of passing an empty text. What followed
    // moves up by one, so "TitelRapport" goes from 4 to 3.
    handler->SpelverdelingTitel.clear();
    EXPECT_EQ(handler->ReportParameters().size(), 20);
    EXPECT_EQ(handler->ReportParameters()[3].name, "TitelRapport");

    // The title is still empty, so the positions below are one lower than in the table above:
    // KTBoer is 4 and not 5.
    handler->OneGroupSelected = true;
    SetLanguage(Dutch);
    const QList<NamedParameter> dutch = handler->ReportParameters();
    EXPECT_EQ(dutch[0].value, "TI");
    EXPECT_EQ(dutch[4].value, "B");   // KTBoer
    EXPECT_EQ(dutch[14].value, "NZ"); // KWNoordZuid
    EXPECT_EQ(dutch[13].value, "-");  // KWNiemand
    EXPECT_EQ(dutch[17].value, "SA"); // SansAtout
}

TEST_F(HandRecordDialogTest, CreateReportFillsWhatTheLayoutDeclares) {
    // Every parameter but "Pagina", "LijnID" declared as text so that it refuses its number.
    handler->TISection = 3;
    handler->SpelverdelingTitel = "Club night";
    QByteArray declared = "[";
    for (const NamedParameter& parameter : handler->ReportParameters()) {
        if (parameter.name == "Pagina")
            continue;
        // Every other parameter is declared as text. For the number in LijnID that is the mismatch
        // wanted here; TISection gets its proper type and takes the 3.
        const bool integer = parameter.name == "TISection";
        declared += QStringLiteral(R"({"name": "%1", "type": "%2", "default": %3},)")
                        .arg(parameter.name, integer ? "integer" : "text", integer ? "0" : "\"\"")
                        .toUtf8();
    }
    // Closes the list without a comma after it, as each entry from the loop ends in one. "Pagina2"
    // is a name the handler does not fill, close to the missing "Pagina".
    declared += R"({"name": "Pagina2", "type": "text", "default": "x"}])";
    const auto report = handler->GetReport(writeLayout("nopage.rpt", declared));
    EXPECT_EQ(report->valueOf("TISection"), 3);
    EXPECT_EQ(report->valueOf("Titel"), "Club night");
    EXPECT_EQ(report->valueOf("KWNiemand"), "-");
    EXPECT_EQ(report->valueOf("Lijn"), "Section");
    EXPECT_EQ(report->valueOf("LijnID"), ""); // refused: stays the layout's default
    // The handler gives "Pagina" too, but a parameter the layout lacks is passed over: no error,
    // and no value to ask for.
    EXPECT_FALSE(report->valueOf("Pagina").isValid());

    handler->SpelverdelingTitel.clear();
    // With no title handed over, the layout's own value has to stay; a fresh copy of the same
    // layout shows what that is.
    const auto untitled = handler->GetReport(layoutPath("HandRecords5x3.rpt"));
    const auto fresh = openLayout("HandRecords5x3.rpt");
    EXPECT_EQ(untitled->valueOf("Titel"), fresh->valueOf("Titel"));
}

TEST_F(HandRecordDialogTest, MissingLayoutShowsTheCriticalBoxAndEnablesTheButtonsAgain) {
    const auto creator = std::make_shared<MissingLayoutCreator>();
    const auto dialog = openDialog(creator);
    // The order counts: the printer dialog box is disabled while the preview is ticked, and a
    // click on a disabled box does nothing.
    child<QCheckBox>(dialog.get(), "chkAfdrukvoorbeeld")->click(); // preview off
    child<QCheckBox>(dialog.get(), "chkPrinterDialoog")->click();  // printer dialog off
    prompts().answerMessage(PromptResult::Ok);
    child<QPushButton>(dialog.get(), "cmdAfdrukken")->click();
    ASSERT_EQ(prompts().messages().size(), 1u);
    const QString path = tempRoot() + "/gone.rpt";
    EXPECT_EQ(prompts().messages()[0].text,
              "Error: -2147219903\r\rNo report found on location: " + path);
    EXPECT_EQ(prompts().messages()[0].icon, PromptIcon::Critical);
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "cmdAfdrukken")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "cmdExport")->isEnabled());
    // No wait cursor may be left behind after the failure.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(HandRecordDialogTest, FirstUseAndCloseStoreTheChoices) {
    const auto dialog = openDialog();
    EXPECT_EQ(child<QComboBox>(dialog.get(), "cboLayout")->currentIndex(), 0);
    EXPECT_EQ(dialog->currentLayout()->fileName, "HandRecords5x3.rpt");
    EXPECT_TRUE(child<QRadioButton>(dialog.get(), "optAdobe")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog.get(), "chkAfdrukvoorbeeld")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog.get(), "chkPrinterDialoog")->isChecked());
    // Ticked but locked: with a preview first, the printer dialog is not up for choice.
    EXPECT_FALSE(child<QCheckBox>(dialog.get(), "chkPrinterDialoog")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(dialog.get(), "cmdHelp")->isEnabled());

    child<QRadioButton>(dialog.get(), "optExcel")->click();
    child<QComboBox>(dialog.get(), "cboLayout")->setCurrentIndex(1);
    // Closing without an export is enough to store the layout and the format.
    dialog->reject();
    EXPECT_EQ(tcs("LastReport", "ZittingSpelverdelingen"), "HandRecords6x3.rpt");
    // One flag is kept for each format, so picking Excel has to store "False" for the four others
    // too.
    for (const auto& [key, value] :
         {std::pair{"pdf", "False"}, std::pair{"doc", "False"}, std::pair{"xls", "True"},
          std::pair{"html", "False"}, std::pair{"overig", "False"}})
        EXPECT_EQ(tcs("CrystalReports Options", key), value) << key;

    // Found again by its file name, whatever the language.
    SetLanguage(Dutch);
    // The first dialog still exists, but the new one takes its choices from the stored settings.
    const auto again = openDialog();
    EXPECT_EQ(child<QComboBox>(again.get(), "cboLayout")->currentIndex(), 1);
    EXPECT_EQ(again->currentLayout()->fileName, "HandRecords6x3.rpt");
    EXPECT_TRUE(child<QRadioButton>(again.get(), "optExcel")->isChecked());
}

TEST_F(HandRecordDialogTest, PrintAsksThePrinterDialogOnlyWithoutPreview) {
    const auto dialog = openDialog();
    // Set up before the click, because the viewer is modal and would otherwise hold the test.
    tmtest::whenModalShown<frmCRReportViewer>([](frmCRReportViewer* viewer) {
        viewer->close();
    });
    child<QPushButton>(dialog.get(), "cmdAfdrukken")->click(); // preview, printer dialog ticked
    EXPECT_EQ(printerDialog.shown, 0);
    EXPECT_FALSE(QFile::exists(outputPath("printed.pdf")));

    child<QCheckBox>(dialog.get(), "chkAfdrukvoorbeeld")->click();
    EXPECT_TRUE(child<QCheckBox>(dialog.get(), "chkPrinterDialoog")->isEnabled());
    // No answer is set yet, so the printer dialog is cancelled: it was shown once, nothing is
    // printed, and no message appears.
    child<QPushButton>(dialog.get(), "cmdAfdrukken")->click(); // cancelled
    EXPECT_EQ(printerDialog.shown, 1);
    EXPECT_FALSE(QFile::exists(outputPath("printed.pdf")));
    EXPECT_TRUE(prompts().messages().empty());

    printerDialog.answer = 2;
    child<QPushButton>(dialog.get(), "cmdAfdrukken")->click();
    EXPECT_EQ(printerDialog.shown, 2);
    // The answer 2 stands for two copies, and section A takes two pages, which makes 4.
    EXPECT_EQ(PdfPageCount(outputPath("printed.pdf")), 2 * 2); // section A: two pages a copy
}

TEST_F(HandRecordDialogTest, ExportProposesSessionAndLayoutNames) {
    const QString club = tempRoot() + "/club.tsd";
    const QString fixture = OpenSession.SessionDatabase.name();
    // Lets go of the session file before it is copied; the copy is then opened under a name the
    // test knows, as the proposed file name is built from it.
    OpenSession.SessionDatabase = db::Database();
    ASSERT_TRUE(QFile::copy(fixture, club));
    OpenSession.SessionDatabase = db::Database::open(club);
    const auto dialog = openDialog();
    child<QComboBox>(dialog.get(), "cboLayout")->setCurrentIndex(1);
    child<QRadioButton>(dialog.get(), "optWord")->click();
    prompts().answerSaveFile(QString()); // cancelled
    child<QPushButton>(dialog.get(), "cmdExport")->click();
    ASSERT_EQ(prompts().fileRequests().size(), 1u);
    const FileRequest& asked = prompts().fileRequests()[0];
    // Made of the session file without ".tsd" and the second layout without ".rpt".
    EXPECT_EQ(asked.fileName, "club - HandRecords6x3");
    // No export went anywhere yet: beside the session, as the deal export starts.
    EXPECT_EQ(asked.folder, tempRoot());
    EXPECT_EQ(asked.filter, "OpenDocument text (*.odt)|*.odt");
    EXPECT_EQ(asked.caption, "Export");
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "cmdExport")->isEnabled());

    // A folder that is not there: the failure is shown and the buttons come back.
    prompts().answerSaveFile(tempRoot() + "/missing/club");
    prompts().answerMessage(PromptResult::Yes);
    child<QPushButton>(dialog.get(), "cmdExport")->click();
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_TRUE(prompts().messages()[0].text.contains("club.odt"));
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "cmdAfdrukken")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "cmdExport")->isEnabled());

    // "Other": the exporter asks for the format itself, the dialog shows no file dialog.
    ScriptedFormatChooser chooser;
    const ExportFormatChooser::ScopedInstall chooserInstalled(chooser);
    child<QRadioButton>(dialog.get(), "optOverig")->click();
    child<QPushButton>(dialog.get(), "cmdExport")->click();
    EXPECT_EQ(chooser.asked, 1);
    // Still the two requests from before, the cancelled one and the failed one.
    EXPECT_EQ(prompts().fileRequests().size(), 2u);
}

TEST_F(HandRecordDialogTest, PanelSelectsByPositionAndKeepsNewPage) {
    struct Case {
        const char* name;
        CRTeamsSessionHandler::SectionList sections;
        int16_t sectionId;
        const char* pagineren; // nullptr: nothing stored
        QStringList entries;
        int selected;
        int16_t sectionIdAfter;
        bool newPageEnabled;
        bool newPage;
    };
    const CRTeamsSessionHandler::SectionList three = {
        {" 1", "Section A"}, {" 2", "Section B"}, {" 3", "Section C"}};
    const QStringList threeEntries = {"All sections", "Section A", "Section B", "Section C"};
    // The section number is used as a position in the list, where 0 is "All sections". 7 lies
    // beyond the four entries and falls back to 0. A lone section has no "All sections" entry: it
    // is chosen whatever the number, so 1 becomes 4. The stored setting comes last, since it would
    // reach any case after it.
    const Case cases[] = {
        {"one section", {{" 4", "Section D"}}, 1, nullptr, {"Section D"}, 0, 4, false, false},
        {"first of three", three, 1, nullptr, threeEntries, 1, 1, false, false},
        {"all of three", three, 0, nullptr, threeEntries, 0, 0, true, false},
        {"beyond the list", three, 7, nullptr, threeEntries, 0, 0, true, false},
        {"stored new page", three, 0, "True", threeEntries, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        if (c.pagineren)
            SettingsStore::save("TCS", "CrystalReports Options", "pagineren", c.pagineren);
        // Declared before the panel, so that it outlives it: the panel writes its choices back
        // into this model.
        CRTeamsSessionHandler model;
        model.Sections = c.sections;
        model.SectionId = c.sectionId;
        CompetitieStandControl panel;
        panel.SetViewModel(model);
        auto* list = child<QComboBox>(&panel, "cboLijnen");
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        EXPECT_EQ(entries, c.entries) << c.name;
        EXPECT_EQ(list->currentIndex(), c.selected) << c.name;
        EXPECT_EQ(model.SectionId, c.sectionIdAfter) << c.name;
        auto* box = child<QCheckBox>(&panel, "chkNewPage");
        EXPECT_EQ(box->isEnabled(), c.newPageEnabled) << c.name;
        EXPECT_EQ(box->isChecked(), c.newPage) << c.name;
        EXPECT_EQ(model.NewPage, c.newPage) << c.name;
        // With a single section, entry 0 is that section and not "All sections", so the check does
        // not fit it.
        if (c.entries.size() > 1) {
            list->setCurrentIndex(0);
            EXPECT_EQ(model.SectionId, 0) << c.name;
            // The box keeps the state it got when the model was set: in "first of three" it stays
            // disabled even after the change to "All sections".
            EXPECT_EQ(box->isEnabled(), c.newPageEnabled) << c.name;
        }
    }

    // Closing the dialog with the box ticked keeps it.
    SettingsStore::save("TCS", "CrystalReports Options", "pagineren", "False");
    // The fixture starts with section 1, which would leave the box disabled and the click below
    // without effect.
    handler->SectionId = 0;
    const auto dialog = openDialog();
    child<QCheckBox>(dialog->CrystalReportOptionsControl(), "chkNewPage")->click();
    // The tick reaches the handler at once; the setting is checked after the dialog has closed.
    EXPECT_TRUE(handler->NewPage);
    dialog->reject();
    EXPECT_EQ(tcs("CrystalReports Options", "pagineren"), "True");
}

TEST_F(HandRecordDialogTest, FileMenuPrintExportsTheChosenSection) {
    const QString sectionB = outputPath("section B.pdf");
    const QString all = outputPath("all.pdf");
    // The answers are used up in the order given, so they must follow the order of the two exports
    // below: section B first, then all sections.
    prompts().answerSaveFile(sectionB);
    prompts().answerSaveFile(all);
    whileDialogOpen([](frmCRExportPrint& dialog) {
        auto* list = child<QComboBox>(dialog.CrystalReportOptionsControl(), "cboLijnen");
        list->setCurrentIndex(list->findText("Section B"));
        child<QRadioButton>(&dialog, "optAdobe")->click();
        child<QPushButton>(&dialog, "cmdExport")->click();
        // Exports again from the same dialog, so the second file shows that the new choice is used
        // and not the report of the first export.
        list->setCurrentIndex(list->findText("All sections"));
        child<QPushButton>(&dialog, "cmdExport")->click();
    });
    PrintHandRecords();
    const QString onlyB = PdfText(sectionB);
    EXPECT_TRUE(onlyB.contains("Section B"));
    // Finding section B alone would not do: a report of all sections contains it as well.
    EXPECT_FALSE(onlyB.contains("Section A"));
    const QString both = PdfText(all);
    EXPECT_TRUE(both.contains("Section A"));
    EXPECT_TRUE(both.contains("Section B"));
}

} // namespace
} // namespace tmtest
