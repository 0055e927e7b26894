/*
 * Runs one print, preview or export job at a time from settings stored beforehand. Both jobs first
 * have fetchReport turn the layout's file name into a full path and obtain the report from the
 * creator, so a creator must be set before either is called. Printing then goes to the preview
 * window or to the current printer, while exporting needs an exporter as well. Each job runs
 * inside located, so its errors leave with the source of the public method that was called.
 */
#include "reports/CRPrinterExporter.h"

#include "platform/Error.h"
#include "platform/PromptService.h"
#include "reports/CurrentPrinter.h"
#include "reports/ICrystalExport.h"
#include "reports/IReportCreation.h"
#include "reports/Report.h"
#include "reports/ReportSettings.h"
#include "reports/frmCRReportViewer.h"

namespace tally {

namespace {

const QString kPrintSource =
    QStringLiteral("Procedure: PrintReport, Module: Class Module CRPrinterExporter");
const QString kExportSource =
    QStringLiteral("Procedure: ExportReport, Module: Class Module CRPrinterExporter");

// Does not return, so code after a null check that calls this can use the pointer without a
// further test.
[[noreturn]] void objectNotSet(const QString& what) {
    throw TmError(ErrorNumber::ObjectVariableNotSet,
                  QStringLiteral("Object variable not set: %1").arg(what));
}

// Runs `step`, raising any failure again located in `source`.
template <typename Step> void located(const QString& source, Step step) {
    // PrintJobFailed is caught ahead of TmError and rebuilt as its own type, so a caller can still
    // tell a failed print job from other errors. Other standard exceptions carry no error number
    // and become AutomationError, with what() read in the local 8-bit encoding.
    try {
        step();
    } catch (const PrintJobFailed& failed) {
        throw PrintJobFailed(failed.at(source));
    } catch (const TmError& error) {
        throw error.at(source);
    } catch (const std::exception& error) {
        throw TmError(ErrorNumber::AutomationError, QString::fromLocal8Bit(error.what()), source);
    }
}

} // namespace

CRPrinterExporter::CRPrinterExporter(QObject* parent) : QObject(parent) {}

std::shared_ptr<Report> CRPrinterExporter::fetchReport(const CRReportInfo& clsReport) const {
    if (!m_creator)
        objectNotSet(QStringLiteral("no report creator"));
    const QString path =
        m_util.BuildMultiElementPath({GetAppPath(), QStringLiteral("Reports"), clsReport.fileName});
    std::shared_ptr<Report> report = m_creator->GetReport(path);
    if (!report)
        objectNotSet(QStringLiteral("the report creator made no report of %1").arg(path));
    return report;
}

void CRPrinterExporter::PrintReport(const CRReportInfo& clsReport, int iCopies) {
    located(kPrintSource, [&] {
        const std::shared_ptr<Report> report = fetchReport(clsReport);
        if (m_printPreviewRequested) {
            // A preview needs no printer: the viewer's print tool hands over the printer it
            // chooses when the report is printed from there.
            frmCRReportViewer viewer;
            // The viewer is declared after the report and so is destroyed first; the local shared
            // pointer keeps the report alive for the whole modal run.
            viewer.setReportToView(report);
            viewer.ReportAction = 1;
            RunModal(viewer);
            return;
        }
        CopyPrinterSettingsToReport(*report);
        // With iCopies 3 and no dialog requested, printOut receives an empty optional, not 3.
        report->printOut(m_printerDialogRequested ? std::optional<int>(iCopies) : std::nullopt);
    });
}

void CRPrinterExporter::ExportReport(const CRReportInfo& clsReport, const QString& sExportFileName,
                                     bool ToTemp) {
    located(kExportSource, [&] {
        // Nothing sets it; an exporter given no report could only fail less clearly.
        if (m_skipReportCreation)
            objectNotSet(QStringLiteral("report creation is skipped, so there is no report to "
                                        "export"));
        const std::shared_ptr<Report> report = fetchReport(clsReport);
        const QString path = GetExportFullPath(sExportFileName, ToTemp);
        // Checked after the report has been made, so a layout that cannot be opened is reported
        // ahead of a missing format.
        if (!m_exporter)
            objectNotSet(QStringLiteral("no export format chosen"));
        // The path has to be set first, because Export is handed only the report.
        m_exporter->setExportFilePath(path);
        m_exporter->Export(report.get());
    });
}

QString CRPrinterExporter::GetExportFullPath(const QString& fileName, bool) const {
    return m_util.BuildPath(m_exportFolder, fileName);
}

void CRPrinterExporter::CopyPrinterSettingsToReport(Report& report) const {
    try {
        // Only TmError becomes a warning. An exception of another type leaves this method and,
        // during PrintReport, is converted by located.
        SelectCurrentPrinter(report);
    } catch (const TmError& error) {
        MessageRequest warning;
        warning.text =
            QStringLiteral("Error during printer configuration for Crystal Report:\r%1\r%2")
                .arg(error.number())
                .arg(error.description());
        warning.icon = PromptIcon::Exclamation;
        PromptService::current().message(warning);
    }
}

void CRPrinterExporter::setPrinterDialogRequested(bool requested) {
    // The value is stored before the signal goes out, so a directly connected slot that reads the
    // property sees the new value.
    m_printerDialogRequested = requested;
    emit PropertyChanged(QStringLiteral("PrinterDialogRequested"));
}

void CRPrinterExporter::setPrintPreviewRequested(bool requested) {
    m_printPreviewRequested = requested;
    emit PropertyChanged(QStringLiteral("PrintPreviewRequested"));
}

void CRPrinterExporter::setCrystalExporter(std::shared_ptr<ICrystalExport> exporter) {
    // A null exporter is accepted and clears the choice; the next ExportReport then raises the
    // object-not-set error.
    m_exporter = std::move(exporter);
    emit PropertyChanged(QStringLiteral("CrystalExporter"));
}

} // namespace tally
