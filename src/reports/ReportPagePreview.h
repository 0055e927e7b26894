#pragma once

#include <QImage>
#include <QPageLayout>
#include <QScrollArea>
#include <functional>

class QPainter;

namespace tally {

class PageColumn;

// The pages a preview shows, all of one page layout. `paintPage` draws the page of that index
// (0-based) into the page's paint rectangle, given in the pixels of the painter's device, as a
// printer would have it draw.
struct PreviewDocument {
    QPageLayout layout;
    int pageCount = 0;
    std::function<void(QPainter& painter, const QRectF& paintRect, int index)> paintPage;
};

// A document's pages one below the other, each drawn on a white page-sized image at the current
// zoom. It needs no printer: nothing here asks the print system anything. Zoom 1 shows a page at
// its paper size on the screen; the view starts fitted to the width of the window.
class ReportPagePreview : public QScrollArea {
    Q_OBJECT
public:
    explicit ReportPagePreview(QWidget* parent = nullptr);
    ~ReportPagePreview() override;

    void setDocument(PreviewDocument document);

    int pageCount() const { return m_document.pageCount; }
    // 1-based; 0 while there are no pages. Scrolling moves it to the page that fills most of
    // the view.
    int currentPage() const { return m_currentPage; }
    // Clamped to the pages there are; scrolls the page's top into view.
    void setCurrentPage(int page);

    qreal zoomFactor() const { return m_zoom; }
    void zoomIn();
    void zoomOut();
    // Keep fitting the page to the view's width, or the whole page into the view, as the view
    // is resized.
    void fitToWidth();
    void fitInView();

    // Page `page` (1-based) as the view shows it at the current zoom; a null image outside the
    // pages.
    QImage pageImage(int page) const;

signals:
    // The pages or the zoom changed.
    void previewChanged();
    void currentPageChanged(int page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Fit { None, Width, WholePage };

    void setZoom(qreal zoom);
    // The resolution the pages are drawn at for the current zoom.
    int dpi() const;
    void showPages();
    // The zoom of the fitting in force, for the view's present size.
    qreal fittedZoom() const;
    void followScrolling();
    void scrollToCurrentPage();

    PreviewDocument m_document;
    PageColumn* m_pages;
    qreal m_zoom = 1.0;
    Fit m_fit = Fit::Width;
    int m_currentPage = 0;
    bool m_scrolling = false;
};

} // namespace tally
