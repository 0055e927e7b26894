#pragma once

#include <QString>
#include <memory>

namespace tally {

class CRTeamsSessionHandler;

// Opens the print and export dialog for one report subsection of the report section `Section`.
class CRResultReportsHelper {
public:
    // Returns when the modal dialog has closed. With `LoadOptionsControl`, the dialog shows the
    // report option panel working on `clsHandler`.
    void ShowExportPrintForm(const QString& strSubSectionName,
                             const std::shared_ptr<CRTeamsSessionHandler>& clsHandler,
                             bool LoadOptionsControl);

    QString Section;
};

// The hand-record report of the open session (File > Print): every section offered, today's
// date as the title. A failure reading the sections shows the error box; no dialog opens then.
void PrintHandRecords();

} // namespace tally
