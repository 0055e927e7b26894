#pragma once

#include "common/Util.h"
#include "reports/CRReportInfo.h"

#include <QObject>
#include <QString>
#include <memory>

namespace tally {

class ICrystalExport;
class IReportCreation;
class Report;

// Turns a chosen layout into paper, a preview or a file: asks the report creator for the
// report, hands it the current printer, and prints it, shows it in the preview window or
// passes it to the chosen exporter. Errors are raised again with this class's sources.
class CRPrinterExporter : public QObject {
    Q_OBJECT
public:
    explicit CRPrinterExporter(QObject* parent = nullptr);

    // Prints or previews the layout (only its fileName is used). `iCopies` goes to the printer
    // only when the printer dialog was requested; a preview ignores it.
    void PrintReport(const CRReportInfo& clsReport, int iCopies);
    // Exports the layout to `sExportFileName` in ExportFolder; `ToTemp` has no effect.
    void ExportReport(const CRReportInfo& clsReport, const QString& sExportFileName, bool ToTemp);
    // ExportFolder joined with the file name; the bare name when ExportFolder is empty.
    QString GetExportFullPath(const QString& fileName, bool toTemp) const;
    // Gives the report the current printer; a printer the report refuses is warned about once
    // and printing goes on with the report's own printer.
    void CopyPrinterSettingsToReport(Report& report) const;

    bool PrinterDialogRequested() const { return m_printerDialogRequested; }
    void setPrinterDialogRequested(bool requested);
    bool PrintPreviewRequested() const { return m_printPreviewRequested; }
    void setPrintPreviewRequested(bool requested);
    ICrystalExport* CrystalExporter() const { return m_exporter.get(); }
    void setCrystalExporter(std::shared_ptr<ICrystalExport> exporter);
    void setReportCreator(std::shared_ptr<IReportCreation> creator) {
        m_creator = std::move(creator);
    }
    bool SkipReportCreation() const { return m_skipReportCreation; }
    void setSkipReportCreation(bool skip) { m_skipReportCreation = skip; }
    const QString& ExportFolder() const { return m_exportFolder; }
    void setExportFolder(const QString& folder) { m_exportFolder = folder; }

signals:
    // On every write of PrinterDialogRequested, PrintPreviewRequested and CrystalExporter,
    // also when the value does not change.
    void PropertyChanged(const QString& sPropertyName);

private:
    std::shared_ptr<Report> fetchReport(const CRReportInfo& clsReport) const;

    bool m_printerDialogRequested = false;
    bool m_printPreviewRequested = false;
    QString m_exportFolder;
    std::shared_ptr<ICrystalExport> m_exporter;
    std::shared_ptr<IReportCreation> m_creator;
    bool m_skipReportCreation = false;
    Util m_util;
};

} // namespace tally
