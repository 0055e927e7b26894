#pragma once

#include "reports/HandRecordData.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace tally {

class Report;

// The texts a hand-record report shows, from the report's parameters in the current language.
// A caption the layout does not declare is empty; the page number is shown only when the
// layout declares "Pagina".
struct HandRecordCaptions {
    QString title;       // "Titel"
    QString reportTitle; // "TitelRapport"
    QString section;     // "Lijn"
    QString page;        // "Pagina"
    bool showPageNumber = false;
    QString board; // "Spel"
    QString jack, queen, king, ace;
    std::array<QString, kSeats> seats; // "WRNoord" .. "WRWest"
    std::array<QString, 4> vulnerable; // none, north-south, east-west, all
    QString notrump;                   // "SansAtout"

    static HandRecordCaptions of(const Report& report);
};

// The boards of one printed page.
struct ReportPage {
    int number = 0;      // 1-based
    QStringList letters; // the sections on the page, in order
    std::vector<const BoardDeal*> boards;
};

// Splits the boards into pages of `perPage`; with `newPagePerSection` every section starts on a
// page of its own. No boards still give one (empty) page, so a report always prints.
std::vector<ReportPage> Paginate(const std::vector<BoardDeal>& deals, int perPage,
                                 bool newPagePerSection);

// The suit signs, spades first.
extern const std::array<QString, kSuits> kSuitSigns;

// A holding as printed: the honour letters of the current language, the ten as "10", "-" for a
// void.
QString HoldingText(const QString& cards, const HandRecordCaptions& captions);
// "Board 12 W/NS": the board's number, its dealer and its vulnerability.
QString BoardHeading(const BoardDeal& deal, const HandRecordCaptions& captions);
// "Section A" or "Section A / B" for a page that holds two sections.
QString SectionHeading(const ReportPage& page, const HandRecordCaptions& captions);

// The boards as a table: a header row, then one row per board (section, board, dealer,
// vulnerability, the sixteen holdings, and when analysed the twenty trick counts and four
// point counts). Every column has a name of its own: a holding "N \u2660", the tricks of that
// seat in that strain "N \u2660 tricks".
std::vector<QStringList> BoardTable(const std::vector<BoardDeal>& deals,
                                    const HandRecordCaptions& captions);
// True for the columns of BoardTable that hold counts (the board, tricks and points); every
// other column is text, a holding such as "1053" included.
bool IsBoardTableCount(int column);

} // namespace tally
