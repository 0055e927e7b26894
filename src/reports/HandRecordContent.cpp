/*
 * Gathers the layout, captions and boards of one hand-record report and splits the boards into
 * pages.
 */
#include "reports/HandRecordContent.h"

#include "database/SessionHandle.h"
#include "reports/Report.h"

namespace tally {

// Paginate gets the member `deals`, already filled because it is declared before `pages`; changing
// that vector later would break the pages' pointers. The layout is kept by reference and must
// outlive the content.
HandRecordContent::HandRecordContent(const ReportLayout& reportLayout,
                                     HandRecordCaptions reportCaptions,
                                     std::vector<BoardDeal> boardDeals, bool newPagePerSection)
    : layout(reportLayout), captions(std::move(reportCaptions)), deals(std::move(boardDeals)),
      pages(Paginate(deals, layout.boardsPerPage(), newPagePerSection)) {}

std::unique_ptr<HandRecordContent> HandRecordContent::of(const Report& report) {
    const int sectionId = report.valueOf(QStringLiteral("LijnID")).toInt();
    return std::make_unique<HandRecordContent>(
        report.layout(), HandRecordCaptions::of(report),
        ReadBoardDeals(OpenSession.SessionDatabase, sectionId),
        report.valueOf(QStringLiteral("NieuwePagina")).toBool());
}

} // namespace tally
