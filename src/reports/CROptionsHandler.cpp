/*
 * Opens a report layout in a fixed order: check that the file exists, open it, prepare it, then
 * offer the shared parameters, so the caller receives a report that already carries them.
 */
#include "reports/CROptionsHandler.h"

#include "platform/Error.h"
#include "reports/Report.h"
#include "reports/ReportErrors.h"

namespace tally {

std::shared_ptr<Report>
CROptionsHandler::LoadReportWithCommonParameters(const QString& strReportFullPath) {
    if (!m_util.FileExists(strReportFullPath))
        throw TmError(ReportError::ReportNotFound,
                      QStringLiteral("No report found on location: ") + strReportFullPath,
                      QStringLiteral("CROptionsHandler"));
    // The existence check stays outside this try, so a missing file keeps its own source, while a
    // TmError from opening, preparing or setting parameters is given the one below.
    try {
        std::shared_ptr<Report> report = OpenReport(strReportFullPath);
        report->prepare();
        SetCommonParametersOn(*report);
        return report;
    } catch (const TmError& error) {
        throw error.at(
            QStringLiteral("Procedure: LoadReport, Module: Class Module CROptionsHandler"));
    }
}

void CROptionsHandler::SetCommonParametersOn(Report& report) {
    // Each is set on its own, so that a layout lacking one still gets the other.
    report.offerValue(QStringLiteral("Programma"), QStringLiteral("T"));
    report.offerValue(QStringLiteral("NieuwePagina"), true);
}

} // namespace tally
