#pragma once

#include <QLabel>

namespace tally {

// A word-wrapped label that asks its layout for the height its text needs at the width it is
// given. A plain one asks for the height of its text wrapped at a width of its own choosing,
// which a layout that cannot ask back (a splitter's pane, a group box) keeps: at a narrower
// width the wrapped lines are cut at the top and the bottom.
class WrappedLabel final : public QLabel {
public:
    explicit WrappedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace tally
