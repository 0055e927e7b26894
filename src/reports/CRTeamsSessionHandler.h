#pragma once

#include "reports/CROptionsHandler.h"
#include "reports/IReportCreation.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>

namespace tally {

// One parameter value that a report is given, by name.
struct NamedParameter {
    QString name;
    QVariant value;
};

// Makes the hand-record report: opens a layout and gives it the sections to print, the title
// and the captions in the current language. The option panel chooses SectionId and NewPage.
class CRTeamsSessionHandler : public IReportCreation {
public:
    // Key: the section's ID with one leading space (" 2"); value: "Section B".
    using SectionList = QList<QPair<QString, QString>>;

    std::shared_ptr<Report> GetReport(const QString& strFullPath) override;
    // The report of ReportFullPath. A layout that cannot be opened raises the error again with
    // a first line naming the path; every parameter the layout lacks or refuses is skipped.
    std::shared_ptr<Report> CreateReport();
    // The values CreateReport gives, in the order it gives them ("Titel" only when not empty).
    QList<NamedParameter> ReportParameters() const;

    QString ReportFullPath;
    SectionList Sections;
    bool OneGroupSelected = false;
    int16_t SectionId = 0;
    // The panel's "new page for each section"; kept, though no layout is given it.
    bool NewPage = false;
    QString SpelverdelingTitel;
    int16_t TISection = 0;

    int PaperOrientation() const { return m_options.PaperOrientation(); }
    void setPaperOrientation(int orientation) { m_options.setPaperOrientation(orientation); }

private:
    CROptionsHandler m_options;
};

} // namespace tally
