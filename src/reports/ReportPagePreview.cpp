#include "reports/ReportPagePreview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace tally {

namespace {

constexpr int kGap = 10; // pixels around and between the pages
constexpr qreal kZoomStep = 1.25;
constexpr qreal kMinZoom = 0.1;
// A page at this zoom is some 60 MB of image: enough to read the smallest print.
constexpr qreal kMaxZoom = 4.0;

// The page on a white image of its whole size at `dpi`, drawn within its paint rectangle. The
// image's resolution is `dpi`, so that point sizes come out as on paper.
QImage DrawPage(const PreviewDocument& document, int index, int dpi) {
    QImage image(document.layout.fullRectPixels(dpi).size(), QImage::Format_RGB32);
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    document.paintPage(painter, QRectF(document.layout.paintRectPixels(dpi)), index);
    return image;
}

} // namespace

// The pages in a column on a grey ground. Only the pages in view are drawn, each once per zoom.
class PageColumn final : public QWidget {
public:
    explicit PageColumn(QWidget* parent) : QWidget(parent) {}

    void setPages(const PreviewDocument& document, int dpi) {
        m_document = &document;
        m_dpi = dpi;
        m_drawn.clear();
        m_pageSize = document.pageCount > 0 ? document.layout.fullRectPixels(dpi).size() : QSize();
        setFixedSize(m_pageSize.width() + 2 * kGap,
                     document.pageCount * (m_pageSize.height() + kGap) + kGap);
        update();
    }

    QRect pageRect(int index) const {
        return QRect(QPoint(kGap, kGap + index * (m_pageSize.height() + kGap)), m_pageSize);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().dark());
        if (!m_document)
            return;
        const QRect visible = visibleRegion().boundingRect();
        for (int index = 0; index < m_document->pageCount; ++index) {
            const QRect page = pageRect(index);
            if (!page.intersects(visible)) {
                m_drawn.erase(index); // out of view: drawn again when it comes back
                continue;
            }
            if (!page.intersects(event->rect()))
                continue;
            auto drawn = m_drawn.find(index);
            if (drawn == m_drawn.end())
                drawn = m_drawn.emplace(index, DrawPage(*m_document, index, m_dpi)).first;
            painter.drawImage(page.topLeft(), drawn->second);
        }
    }

private:
    const PreviewDocument* m_document = nullptr;
    int m_dpi = 0;
    QSize m_pageSize;
    std::map<int, QImage> m_drawn;
};

ReportPagePreview::ReportPagePreview(QWidget* parent)
    : QScrollArea(parent), m_pages(new PageColumn(this)) {
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    setWidget(m_pages);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ReportPagePreview::followScrolling);
    setDocument({});
}

ReportPagePreview::~ReportPagePreview() = default;

void ReportPagePreview::setDocument(PreviewDocument document) {
    m_document = std::move(document);
    m_currentPage = m_document.pageCount > 0 ? 1 : 0;
    m_zoom = std::clamp(fittedZoom(), kMinZoom, kMaxZoom);
    showPages();
    emit currentPageChanged(m_currentPage);
}

void ReportPagePreview::setCurrentPage(int page) {
    if (m_document.pageCount == 0)
        return;
    const int clamped = std::clamp(page, 1, m_document.pageCount);
    const bool changed = clamped != m_currentPage;
    m_currentPage = clamped;
    scrollToCurrentPage();
    if (changed)
        emit currentPageChanged(m_currentPage);
}

void ReportPagePreview::zoomIn() {
    m_fit = Fit::None;
    setZoom(m_zoom * kZoomStep);
}

void ReportPagePreview::zoomOut() {
    m_fit = Fit::None;
    setZoom(m_zoom / kZoomStep);
}

void ReportPagePreview::fitToWidth() {
    m_fit = Fit::Width;
    setZoom(fittedZoom());
}

void ReportPagePreview::fitInView() {
    m_fit = Fit::WholePage;
    setZoom(fittedZoom());
}

QImage ReportPagePreview::pageImage(int page) const {
    if (page < 1 || page > m_document.pageCount)
        return {};
    return DrawPage(m_document, page - 1, dpi());
}

void ReportPagePreview::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (m_fit != Fit::None)
        setZoom(fittedZoom());
}

void ReportPagePreview::setZoom(qreal zoom) {
    const qreal clamped = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (clamped == m_zoom)
        return;
    m_zoom = clamped;
    showPages();
}

// Rounded down, so that a page fitted to the view never comes out a pixel too large for it.
int ReportPagePreview::dpi() const {
    return std::max(1, int(std::floor(logicalDpiX() * m_zoom + 1e-6)));
}

void ReportPagePreview::showPages() {
    m_pages->setPages(m_document, dpi());
    scrollToCurrentPage();
    emit previewChanged();
}

qreal ReportPagePreview::fittedZoom() const {
    const QSizeF paper = m_document.layout.fullRectPoints().size();
    if (m_fit == Fit::None || paper.isEmpty())
        return m_zoom;
    // Room for a vertical scroll bar is always kept, so that fitting never makes one appear
    // and take the width it was fitted to.
    const QSize room = size() - QSize(2 * frameWidth() + verticalScrollBar()->sizeHint().width(),
                                      2 * frameWidth());
    const qreal pointsToPixels = logicalDpiX() / 72.0;
    // A pixel less, for the page's size rounded to whole pixels.
    const qreal toWidth = (room.width() - 2 * kGap - 1) / (paper.width() * pointsToPixels);
    if (m_fit == Fit::Width)
        return toWidth;
    return std::min(toWidth, (room.height() - 2 * kGap - 1) / (paper.height() * pointsToPixels));
}

void ReportPagePreview::scrollToCurrentPage() {
    if (m_currentPage < 1)
        return;
    m_scrolling = true;
    verticalScrollBar()->setValue(m_pages->pageRect(m_currentPage - 1).top() - kGap);
    m_scrolling = false;
}

// The page that fills most of the view becomes the current page; the first such when two fill
// as much. A scroll of our own leaves the page that was asked for, even one the view cannot
// bring to its top.
void ReportPagePreview::followScrolling() {
    if (m_scrolling || m_document.pageCount == 0)
        return;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    int best = m_currentPage;
    int bestHeight = -1;
    for (int index = 0; index < m_document.pageCount; ++index) {
        const QRect page = m_pages->pageRect(index);
        const int shown = std::min(bottom, page.bottom() + 1) - std::max(top, page.top());
        if (shown > bestHeight) {
            best = index + 1;
            bestHeight = shown;
        }
    }
    if (best != m_currentPage) {
        m_currentPage = best;
        emit currentPageChanged(m_currentPage);
    }
}

} // namespace tally
