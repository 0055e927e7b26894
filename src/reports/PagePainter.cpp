/*
 * Draws one page of hand records with a QPainter. The page function works inwards from the edges:
 * the titles take their height from the top, the page number from the bottom, and the rest is
 * divided into equal cells, one per board. Each cell is a compass of three columns by three bands,
 * holding the four hands, with the points in the middle and the tricks at the lower right. Sizes
 * come from font metrics of the painter's own device or from millimetres, so that the proportions
 * follow the resolution of printer, PDF or screen.
 */
#include "reports/PagePainter.h"

#include "reports/HandRecordContent.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <array>

namespace tally {

namespace {

// Draws one line of text with its top at `top`.
void drawLine(QPainter& painter, const QFont& font, qreal x, qreal top, const QString& text) {
    painter.setFont(font);
    // drawText() takes the baseline when given a point, so the ascent is added to turn the top
    // into a baseline.
    painter.drawText(QPointF(x, top + QFontMetricsF(font, painter.device()).ascent()), text);
}

void drawCentred(QPainter& painter, const QFont& font, const QRectF& band, const QString& text) {
    painter.setFont(font);
    painter.drawText(band, Qt::AlignHCenter | Qt::AlignTop, text);
}

// Draws boards into the cells of one page. It holds references to the painter and the content, so
// it must not outlive them; `mm` is the number of device units in a millimetre.
class BoardPainter {
public:
    BoardPainter(QPainter& painter, const HandRecordContent& content, qreal mm)
        : m_painter(painter), m_content(content), m_mm(mm) {}

    void paint(const BoardDeal& deal, const QRectF& cell) const {
        m_painter.drawRect(cell);
        const QRectF inner = cell.adjusted(m_mm, m_mm, -m_mm, -m_mm);
        // The lines are composed before anything is placed, because the column widths and the hand
        // font depend on the longest of them.
        std::array<std::array<QString, kSuits>, kSeats> lines;
        for (int seat = 0; seat < kSeats; ++seat)
            for (int suit = 0; suit < kSuits; ++suit)
                lines[seat][suit] = kSuitSigns[suit] + QLatin1Char(' ') +
                                    HoldingText(deal.holdings[seat][suit], m_content.captions);
        const HandColumns columns = fitColumns(lines, deal.analysis.has_value(), inner.width());
        // Three bands: North, then West and East, then South. A line is at most a quarter of a
        // band high, so that the four suits of a hand fit in one.
        const qreal bandHeight = inner.height() / 3;
        const qreal lineHeight =
            std::min(QFontMetricsF(columns.font, m_painter.device()).height(), bandHeight / kSuits);
        // North's hand starts below the heading, which reaches into North's column.
        const qreal northTop = std::max(
            lineHeight, QFontMetricsF(m_content.layout.boardFont, m_painter.device()).height());
        const auto left = [&](int column) { return inner.left() + columns.left[column]; };

        drawLine(m_painter, m_content.layout.boardFont, inner.left(), inner.top(),
                 BoardHeading(deal, m_content.captions));

        // North above, West and East beside, South below.
        const std::array<QPointF, kSeats> origins = {QPointF(left(1), inner.top() + northTop),
                                                     QPointF(left(2), inner.top() + bandHeight),
                                                     QPointF(left(1), inner.top() + 2 * bandHeight),
                                                     QPointF(left(0), inner.top() + bandHeight)};
        // The origins are in seat order, North, East, South, West, which is why East comes second
        // with the right-hand column and West last with the left-hand one.
        for (int seat = 0; seat < kSeats; ++seat)
            for (int suit = 0; suit < kSuits; ++suit)
                drawLine(m_painter, columns.font, origins[seat].x(),
                         origins[seat].y() + suit * lineHeight, lines[seat][suit]);

        if (deal.analysis) {
            paintPoints(*deal.analysis,
                        QRectF(left(1), inner.top() + bandHeight, columns.width[1], bandHeight));
            paintTricks(*deal.analysis, QRectF(left(2), inner.top() + 2 * bandHeight,
                                               columns.width[2], bandHeight));
        }
    }

private:
    // The three columns of a board: West's hand; North's and South's with the points between
    // them; East's with the tricks below it.
    struct HandColumns {
        QFont font;
        std::array<qreal, 3> left{};
        std::array<qreal, 3> width{};
    };

    // Equal thirds while every column's content fits one. Otherwise each column is as wide as
    // its longest line and the room left is shared out; when even that does not fit (a long
    // suit in each column) the hand font is made smaller until it does, so a holding never
    // runs into the next column or board.
    HandColumns fitColumns(const std::array<std::array<QString, kSuits>, kSeats>& lines,
                           bool analysed, qreal width) const {
        // The column of each seat: North and South share the middle one, East is on the right and
        // West on the left.
        constexpr std::array<int, kSeats> columnOf = {1, 2, 1, 0};
        const QFontMetricsF analysisMetrics(m_content.layout.analysisFont, m_painter.device());
        // Room for a two-digit number and a gap, used for the points and as the least width of a
        // trick column.
        const qreal figure = analysisMetrics.horizontalAdvance(QStringLiteral("00 "));
        qreal label = figure;
        for (const QString& caption : m_content.captions.seats)
            label = std::max(label, analysisMetrics.horizontalAdvance(caption + QLatin1Char(' ')));
        // The trick table has columns of equal width, so the widest seat or notrump caption sets
        // the width of all six.
        label = std::max(label, analysisMetrics.horizontalAdvance(m_content.captions.notrump +
                                                                  QLatin1Char(' ')));
        HandColumns columns{m_content.layout.handFont, {}, {}};
        std::array<qreal, 3> need{};
        // Only the hand font shrinks, not the analysis font, so the analysis alone could keep the
        // columns too wide for good; the limit of twenty attempts ends the loop then. Each step
        // takes off a tenth: 10 points become 9, then 8.1.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QFontMetricsF metrics(columns.font, m_painter.device());
            // The middle column needs three figures side by side, West's, the centre one and
            // East's. The right one needs a seat caption and five strains. Needs are reset on each
            // attempt because the narrower font changes them.
            need = {0, analysed ? 3 * figure : 0, analysed ? (kStrains + 1) * label : 0};
            for (int seat = 0; seat < kSeats; ++seat)
                for (const QString& line : lines[seat])
                    need[columnOf[seat]] =
                        std::max(need[columnOf[seat]], metrics.horizontalAdvance(line));
            if (need[0] + need[1] + need[2] <= width)
                break;
            columns.font.setPointSizeF(columns.font.pointSizeF() * 0.9);
        }
        const qreal total = need[0] + need[1] + need[2];
        const bool thirdsFit = std::max({need[0], need[1], need[2]}) <= width / 3;
        // With width 90 and needs 20, 40 and 20, a third (30) is too small for the middle, so the
        // 10 left over gives each column 3.33 extra: 23.33, 43.33 and 23.33. If the content is
        // still too wide, the spare room is held at 0 and not negative.
        const qreal spare = std::max<qreal>(0, width - total) / 3;
        qreal at = 0;
        for (int column = 0; column < 3; ++column) {
            columns.left[column] = at;
            columns.width[column] = thirdsFit ? width / 3 : need[column] + spare;
            at += columns.width[column];
        }
        return columns;
    }

    // The high-card points as a small compass in the middle of the deal.
    void paintPoints(const DealAnalysis& analysis, const QRectF& box) const {
        const QFont& font = m_content.layout.analysisFont;
        m_painter.setFont(font);
        const auto points = [&analysis](int seat) {
            return QString::number(analysis.points[seat]);
        };
        // The same box is used four times; only the alignment moves a figure to its seat's side.
        m_painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, points(0));
        m_painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, points(1));
        m_painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, points(2));
        m_painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, points(3));
    }

    // The double-dummy tricks: a row for each seat, a column for each strain.
    void paintTricks(const DealAnalysis& analysis, const QRectF& box) const {
        const QFont& font = m_content.layout.analysisFont;
        // Five lines share the box: the strain signs and one row for each seat.
        const qreal lineHeight =
            std::min(QFontMetricsF(font, m_painter.device()).height(), box.height() / 5);
        // The extra column on the left holds the seat captions, so strain 0 starts one column in.
        const qreal columnWidth = box.width() / (kStrains + 1);
        const std::array<QString, kStrains> strains = {kSuitSigns[0], kSuitSigns[1], kSuitSigns[2],
                                                       kSuitSigns[3], m_content.captions.notrump};
        for (int strain = 0; strain < kStrains; ++strain)
            drawLine(m_painter, font, box.left() + (strain + 1) * columnWidth, box.top(),
                     strains[strain]);
        for (int seat = 0; seat < kSeats; ++seat) {
            const qreal top = box.top() + (seat + 1) * lineHeight;
            drawLine(m_painter, font, box.left(), top, m_content.captions.seats[seat]);
            for (int strain = 0; strain < kStrains; ++strain)
                drawLine(m_painter, font, box.left() + (strain + 1) * columnWidth, top,
                         QString::number(analysis.tricks[seat][strain]));
        }
    }

    QPainter& m_painter;
    const HandRecordContent& m_content;
    const qreal m_mm;
};

} // namespace

void PaintHandRecordPage(QPainter& painter, const QRectF& area, const HandRecordContent& content,
                         const ReportPage& page) {
    const ReportLayout& layout = content.layout;
    // An inch is 25.4 mm, so at 254 dots per inch one millimetre is 10 device units.
    const qreal mm = painter.device()->logicalDpiY() / 25.4;
    const QFontMetricsF titleMetrics(layout.titleFont, painter.device());
    const QFontMetricsF headerMetrics(layout.headerFont, painter.device());
    // Pen and font are changed below; the matching restore() gives the caller its painter back as
    // it was.
    painter.save();
    painter.setPen(QPen(Qt::black, 0.2 * mm));

    qreal top = area.top();
    drawCentred(painter, layout.titleFont, QRectF(area.left(), top, area.width(), area.height()),
                content.captions.reportTitle);
    top += titleMetrics.height();
    drawLine(painter, layout.headerFont, area.left(), top, content.captions.title);
    painter.setFont(layout.headerFont);
    // The sections stand on the same line as the title, at the right-hand edge.
    painter.drawText(QRectF(area.left(), top, area.width(), headerMetrics.height()),
                     Qt::AlignRight | Qt::AlignTop, SectionHeading(page, content.captions));
    top += headerMetrics.height() + 2 * mm;

    qreal bottom = area.bottom();
    if (content.captions.showPageNumber) {
        // Space for the page number is taken only when it is shown; otherwise the boards reach
        // down to the edge of the area.
        bottom -= headerMetrics.height();
        drawCentred(painter, layout.headerFont,
                    QRectF(area.left(), bottom, area.width(), headerMetrics.height()),
                    QStringLiteral("%1 %2").arg(content.captions.page).arg(page.number).trimmed());
        bottom -= mm;
    }

    // The cell size follows the layout and not the number of boards, so a last page that is partly
    // filled keeps the same cells. Columns and rows must both be above zero.
    const qreal cellWidth = area.width() / layout.columns;
    const qreal cellHeight = (bottom - top) / layout.rows;
    const BoardPainter boardPainter(painter, content, mm);
    for (size_t i = 0; i < page.boards.size(); ++i) {
        // Cells fill from left to right, then downwards: with two columns, the board at index 3
        // goes to row 1, column 1.
        const int row = int(i) / layout.columns;
        const int column = int(i) % layout.columns;
        boardPainter.paint(*page.boards[i], QRectF(area.left() + column * cellWidth,
                                                   top + row * cellHeight, cellWidth, cellHeight));
    }
    painter.restore();
}

} // namespace tally
