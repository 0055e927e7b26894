#pragma once

#include "common/Util.h"

#include <QString>
#include <memory>

namespace tally {

class Report;

// Opens a report layout and sets on it the parameters every layout of the program shares
// ("Programma" and "NieuwePagina"). A report creator owns one for its whole life and keeps its
// paper orientation in it.
class CROptionsHandler {
public:
    // A missing file raises 0x80040641 ("No report found on location: " and the path, source
    // "CROptionsHandler"); a file that is no valid layout raises the engine's error with the
    // source "Procedure: LoadReport, Module: Class Module CROptionsHandler".
    std::shared_ptr<Report> LoadReportWithCommonParameters(const QString& strReportFullPath);
    // A layout lacking either parameter is left without it.
    static void SetCommonParametersOn(Report& report);

    int PaperOrientation() const { return m_paperOrientation; }
    void setPaperOrientation(int enuPaperOrientation) { m_paperOrientation = enuPaperOrientation; }
    bool CanShowOrHideSessions() const { return m_canShowOrHideSessions; }
    void setCanShowOrHideSessions(bool value) { m_canShowOrHideSessions = value; }

private:
    int m_paperOrientation = 0;
    bool m_canShowOrHideSessions = false;
    Util m_util;
};

} // namespace tally
