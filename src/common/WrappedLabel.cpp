#include "common/WrappedLabel.h"

#include <QResizeEvent>
#include <algorithm>

namespace tally {

WrappedLabel::WrappedLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
}

QSize WrappedLabel::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    // Until a layout has given it a width, the label's width is no measure of its lines.
    if (testAttribute(Qt::WA_Resized) && width() > 0)
        hint.setHeight(std::max(hint.height(), heightForWidth(width())));
    return hint;
}

void WrappedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Another width wraps the text over another number of lines.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

} // namespace tally
