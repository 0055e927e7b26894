/*
 * Turns the boards of a hand-record report into what is shown: captions from the report's
 * parameters, pages of boards, headings, and a flat table. Seat, suit and strain numbers index the
 * caption and sign arrays directly, so those arrays must keep the order of the board data. The
 * page headings and the table share the same dealer, vulnerability and captions, and holdings go
 * through one function for both drawing and table.
 */
#include "reports/HandRecordPages.h"

#include "reports/Report.h"

namespace tally {

const std::array<QString, kSuits> kSuitSigns = {QStringLiteral("\u2660"), QStringLiteral("\u2665"),
                                                QStringLiteral("\u2666"), QStringLiteral("\u2663")};

HandRecordCaptions HandRecordCaptions::of(const Report& report) {
    const auto text = [&report](const char* name) {
        return report.valueOf(QLatin1String(name)).toString();
    };
    HandRecordCaptions captions;
    captions.title = text("Titel");
    captions.reportTitle = text("TitelRapport");
    captions.section = text("Lijn");
    captions.page = text("Pagina");
    // Asked separately from the text, because an empty caption can't tell a declared parameter
    // from a missing one.
    captions.showPageNumber = report.declares(QStringLiteral("Pagina"));
    captions.board = text("Spel");
    captions.jack = text("KTBoer");
    captions.queen = text("KTVrouw");
    captions.king = text("KTKoning");
    captions.ace = text("KTAas");
    // In the order of DealerOf's result, 0 to 3; the vulnerability texts below follow
    // VulnerabilityOf in the same way.
    captions.seats = {text("WRNoord"), text("WROost"), text("WRZuid"), text("WRWest")};
    captions.vulnerable = {text("KWNiemand"), text("KWNoordZuid"), text("KWOostWest"),
                           text("KWAllen")};
    captions.notrump = text("SansAtout");
    return captions;
}

// Walks the boards once and opens a page when the last one is full or a section must start afresh.
// With perPage 4, ten boards of one section give pages of 4, 4 and 2. A perPage of 0 or less puts
// each board on its own page. The boards must be grouped by section, as only neighbours are
// compared.
std::vector<ReportPage> Paginate(const std::vector<BoardDeal>& deals, int perPage,
                                 bool newPagePerSection) {
    std::vector<ReportPage> pages;
    const auto startPage = [&pages] {
        pages.push_back({});
        pages.back().number = int(pages.size());
    };
    for (const BoardDeal& deal : deals) {
        // Compares section IDs and not letters, so two sections with the same letter are still
        // kept apart.
        const bool sectionChanges = !pages.empty() && !pages.back().boards.empty() &&
                                    pages.back().boards.back()->section != deal.section;
        if (pages.empty() || int(pages.back().boards.size()) >= perPage ||
            (newPagePerSection && sectionChanges))
            startPage();
        ReportPage& page = pages.back();
        // Looking at the last letter is enough while a section's boards are adjacent. The
        // isEmpty() test also lets an empty letter be recorded as the first one.
        if (page.letters.isEmpty() || page.letters.back() != deal.letter)
            page.letters.push_back(deal.letter);
        // Points into the caller's vector, which has to stay alive and unchanged as long as the
        // pages are used.
        page.boards.push_back(&deal);
    }
    if (pages.empty())
        startPage();
    return pages;
}

QString HoldingText(const QString& cards, const HandRecordCaptions& captions) {
    if (cards.isEmpty())
        return QStringLiteral("-");
    QString text;
    for (const QChar card : cards) {
        // Upper case is used for matching only; a card that isn't an honour or the ten is added as
        // it stands. "T53" becomes "1053".
        switch (card.toUpper().unicode()) {
        case 'A':
            text += captions.ace;
            break;
        case 'K':
            text += captions.king;
            break;
        case 'Q':
            text += captions.queen;
            break;
        case 'J':
            text += captions.jack;
            break;
        case 'T':
            text += QStringLiteral("10");
            break;
        default:
            text += card;
        }
    }
    return text;
}

QString BoardHeading(const BoardDeal& deal, const HandRecordCaptions& captions) {
    // The last two texts are filled in by one arg() call, so a percent sign in the dealer's
    // caption isn't taken for a place marker. Trimming drops the leading space that an empty board
    // caption leaves.
    return QStringLiteral("%1 %2 %3/%4")
        .arg(captions.board)
        .arg(deal.board)
        .arg(captions.seats[DealerOf(deal.board)], captions.vulnerable[VulnerabilityOf(deal.board)])
        .trimmed();
}

QString SectionHeading(const ReportPage& page, const HandRecordCaptions& captions) {
    if (page.letters.isEmpty())
        return {};
    return (captions.section + QLatin1Char(' ') + page.letters.join(QStringLiteral(" / ")))
        .trimmed();
}

namespace {
constexpr int kBoardColumn = 1;
// Four leading columns and sixteen holdings fill 0 to 19, so the tricks start at 20 and the points
// at 40. Adding a column to BoardTable before the tricks means changing this too.
constexpr int kFirstTricksColumn = 4 + kSeats * kSuits;
} // namespace

bool IsBoardTableCount(int column) {
    return column == kBoardColumn || column >= kFirstTricksColumn;
}

std::vector<QStringList> BoardTable(const std::vector<BoardDeal>& deals,
                                    const HandRecordCaptions& captions) {
    const std::array<QString, kStrains> strains = {kSuitSigns[0], kSuitSigns[1], kSuitSigns[2],
                                                   kSuitSigns[3], captions.notrump};
    QStringList header = {captions.section, captions.board, QStringLiteral("Dealer"),
                          QStringLiteral("Vulnerable")};
    // The loops for the header and for the rows must nest in the same order, seat outside and suit
    // or strain inside, or values end up under the wrong names.
    for (int seat = 0; seat < kSeats; ++seat)
        for (int suit = 0; suit < kSuits; ++suit)
            header << captions.seats[seat] + QLatin1Char(' ') + kSuitSigns[suit];
    for (int seat = 0; seat < kSeats; ++seat)
        for (int strain = 0; strain < kStrains; ++strain)
            header << captions.seats[seat] + QLatin1Char(' ') + strains[strain] +
                          QStringLiteral(" tricks");
    for (int seat = 0; seat < kSeats; ++seat)
        header << captions.seats[seat] + QStringLiteral(" HCP");

    std::vector<QStringList> table = {header};
    for (const BoardDeal& deal : deals) {
        QStringList row = {deal.letter, QString::number(deal.board),
                           captions.seats[DealerOf(deal.board)],
                           captions.vulnerable[VulnerabilityOf(deal.board)]};
        for (const auto& hand : deal.holdings)
            for (const QString& cards : hand)
                row << HoldingText(cards, captions);
        // A board without analysis still gets its 24 empty cells, so that each row has the
        // header's 44 columns.
        for (int seat = 0; seat < kSeats; ++seat)
            for (int strain = 0; strain < kStrains; ++strain)
                row << (deal.analysis ? QString::number(deal.analysis->tricks[seat][strain])
                                      : QString());
        for (int seat = 0; seat < kSeats; ++seat)
            row << (deal.analysis ? QString::number(deal.analysis->points[seat]) : QString());
        table.push_back(row);
    }
    return table;
}

} // namespace tally
