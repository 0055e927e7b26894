#pragma once

#include "reports/Report.h"

#include <QString>

namespace tally {

// One export format of the print and export dialog.
class ICrystalExport {
public:
    virtual ~ICrystalExport() = default;
    // Writes `report` (nullptr raises the object-not-set error).
    virtual void Export(Report* report) = 0;
    virtual QString ExportFilePath() const = 0;
    virtual void setExportFilePath(const QString& path) = 0;
    virtual QString Extension() const = 0;   // without the dot
    virtual QString Description() const = 0; // the file type in the save dialog
};

// An exporter that writes one format to the path it was given.
class FileExporter : public ICrystalExport {
public:
    void Export(Report* report) override;
    QString ExportFilePath() const override { return m_path; }
    void setExportFilePath(const QString& path) override { m_path = path; }
    QString Extension() const override { return m_extension; }
    QString Description() const override { return m_description; }

protected:
    // The extension and description are those the format is listed with (ExportFormats()).
    explicit FileExporter(ExportFormat format);

private:
    ExportFormat m_format;
    QString m_extension;
    QString m_description;
    QString m_path;
};

class CRAdobeReaderExporter final : public FileExporter {
public:
    CRAdobeReaderExporter();
};

// Word: OpenDocument text.
class CRWordExporter final : public FileExporter {
public:
    CRWordExporter();
};

class CRHTMLExporter final : public FileExporter {
public:
    CRHTMLExporter();
};

// Excel: an Excel workbook with one row per board.
class CRExcelExporter final : public FileExporter {
public:
    CRExcelExporter();
};

// Lets the user choose the format (ExportFormatChooser) and then the file (the save dialog);
// cancelling either writes nothing. Keeps no path.
class CROtherExporter final : public ICrystalExport {
public:
    void Export(Report* report) override;
    QString ExportFilePath() const override { return {}; }
    void setExportFilePath(const QString&) override {}
    QString Extension() const override { return {}; }
    QString Description() const override { return {}; }
};

} // namespace tally
