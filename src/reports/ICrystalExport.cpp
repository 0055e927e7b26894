/*
 * Exports a report either in a format fixed by the exporter's class, to a path set beforehand, or
 * in a format and file that the user picks at that moment. Extension and description come from the
 * shared format table, and the writing itself is left to the report.
 */
#include "reports/ICrystalExport.h"

#include "platform/Error.h"
#include "reports/ExportFormatChooser.h"
#include "reports/ReportSettings.h"

namespace tally {

namespace {

Report& required(Report* report, const char* exporter) {
    if (!report)
        throw TmError(ErrorNumber::ObjectVariableNotSet,
                      QStringLiteral("Object variable not set: there is no report to export"),
                      QLatin1String(exporter));
    return *report;
}

const ExportFormatInfo& infoOf(ExportFormat format) {
    for (const ExportFormatInfo& info : ExportFormats())
        if (info.format == format)
            return info;
    // A format that isn't in the table gets the first entry, so the returned reference is valid
    // while the table has entries.
    return ExportFormats().front();
}

} // namespace

FileExporter::FileExporter(ExportFormat format)
    : m_format(format), m_extension(infoOf(format).extension),
      m_description(infoOf(format).description) {}

void FileExporter::Export(Report* report) {
    required(report, "FileExporter").exportTo(m_format, m_path);
}

CRAdobeReaderExporter::CRAdobeReaderExporter() : FileExporter(ExportFormat::Pdf) {}

CRWordExporter::CRWordExporter() : FileExporter(ExportFormat::Odt) {}

CRHTMLExporter::CRHTMLExporter() : FileExporter(ExportFormat::Html) {}

CRExcelExporter::CRExcelExporter() : FileExporter(ExportFormat::Xlsx) {}

void CROtherExporter::Export(Report* report) {
    // Checked before the dialogs, so a null report fails without the user being asked anything.
    Report& target = required(report, "CROtherExporter");
    const std::optional<ExportFormat> format = ExportFormatChooser::current().choose();
    if (!format)
        return;
    const ExportFormatInfo& info = infoOf(*format);
    // The filter pairs a description with its pattern, as in "Plain text (*.txt)|*.txt".
    const QString path = ShowReportFileDialog(
        QStringLiteral("%1|*.%2").arg(info.description, info.extension), QString(), QString(),
        FileDialogFlag::OverwritePrompt, QStringLiteral("Export"), false, info.extension);
    if (!path.isEmpty())
        target.exportTo(*format, path);
}

} // namespace tally
