#pragma once

#include <QString>

namespace tally {

// The reports' own per-user settings (application "TCS") and the small services of the print
// and export dialog. Every value is text; a missing value gives its default and nothing is
// written back on reading.

// The export formats the dialog offers, as its five format keys name them.
enum class ExportChoice { Pdf, Word, Excel, Html, Other };

// "CrystalReports Options" / "ExportFolder", or `defaultValue` when missing.
QString GetReportExportFolder(const QString& defaultValue);
// "Options" / "PrintPreview" and "ShowPrinterOptions": on exactly when the text is "ja"
// (missing counts as "ja").
bool GetPrintPreviewOption();
bool GetShowPrinterOptions();

// The chosen format: the keys read in the order "pdf", "doc", "html", "xls", "overig", the
// first that reads True wins; PDF when none does. A key holding no Boolean text reads False.
ExportChoice ReadExportChoice();
// Writes all five keys, in the order "pdf", "doc", "xls", "html", "overig", exactly one True.
void SaveExportChoice(ExportChoice choice);
// "pagineren": "New page for each section"; False when missing or no Boolean text.
bool ReadNewPagePerSection();
void SaveNewPagePerSection(bool newPage);
// "LastReport": the layout used last for a report section and subsection; empty when none.
QString ReadLastReport(const QString& section, const QString& subsection);
void SaveLastReport(const QString& section, const QString& subsection, const QString& fileName);

// The flags of the file dialog that it honours.
namespace FileDialogFlag {
constexpr int OverwritePrompt = 0x2;
constexpr int FileMustExist = 0x1000;
} // namespace FileDialogFlag

// An open or save dialog through the prompt service: the chosen full path, or empty when the
// user cancelled or the answer has no folder part. `defaultExtension` (without dot) is added
// to a chosen name that has none. Never raises.
QString ShowReportFileDialog(const QString& filter, const QString& initialFolder,
                             const QString& fileName, int flags, const QString& title,
                             bool openDialog, const QString& defaultExtension = {});
// The folder part of a path; empty when it has none.
QString GetFolderOfPath(const QString& path);
// The program folder, whose "Reports" folder holds the layouts.
QString GetAppPath();

} // namespace tally
