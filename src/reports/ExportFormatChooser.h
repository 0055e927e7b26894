#pragma once

#include "platform/Installable.h"
#include "reports/Report.h"

#include <QString>
#include <optional>

namespace tally {

// A format a report can be exported to, as the "other formats" choice offers it.
struct ExportFormatInfo {
    ExportFormat format;
    QString description; // "Adobe Reader document (*.pdf)"
    QString extension;   // "pdf"
};
const std::vector<ExportFormatInfo>& ExportFormats();

// Asks which format to export to; tests install a scripted one.
class ExportFormatChooser : public Installable<ExportFormatChooser> {
public:
    virtual ~ExportFormatChooser() = default;
    // nullopt when the user cancelled.
    virtual std::optional<ExportFormat> choose() = 0;

    // Used while none is installed: a small dialog listing the formats.
    static ExportFormatChooser& fallback();
};

} // namespace tally
