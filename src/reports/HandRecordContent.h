#pragma once

#include "reports/HandRecordPages.h"
#include "reports/ReportLayout.h"

#include <memory>

namespace tally {

class Report;

// Everything one drawing or export of a hand-record report shows: read once, then laid out on
// pages. The pages point into `deals`, so the content is never copied.
struct HandRecordContent {
    const ReportLayout& layout;
    HandRecordCaptions captions;
    std::vector<BoardDeal> deals;
    std::vector<ReportPage> pages;

    HandRecordContent(const ReportLayout& reportLayout, HandRecordCaptions reportCaptions,
                      std::vector<BoardDeal> boardDeals, bool newPagePerSection);
    HandRecordContent(const HandRecordContent&) = delete;
    HandRecordContent& operator=(const HandRecordContent&) = delete;

    // The report's boards from the open session database: the section of "LijnID" (0 all),
    // each section on a new page when "NieuwePagina" is true.
    static std::unique_ptr<HandRecordContent> of(const Report& report);
};

} // namespace tally
