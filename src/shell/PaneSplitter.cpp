/*
 * Keeps the divider of two panes at a percentage instead of a pixel place. The setters and each
 * resize push the stored position out to the panes, while a drag by the user reads it back from
 * them and is then announced.
 */
#include "shell/PaneSplitter.h"

#include <QSplitterHandle>
#include <algorithm>
#include <cmath>

namespace tally {

namespace {
// The panes' sizes are handed over in parts of a thousand of a percent; the splitter scales
// them to its extent.
constexpr int kScale = 1000;
} // namespace

PaneSplitter::PaneSplitter(Qt::Orientation orientation, const QString& name, QWidget* parent)
    : QSplitter(orientation, parent) {
    setObjectName(name);
    setChildrenCollapsible(true);
    connect(this, &QSplitter::splitterMoved, this, [this] {
        takePositionFromPanes();
        emit positionMoved(m_position);
    });
}

void PaneSplitter::setPosition(int percent) {
    m_position = std::clamp(percent, 0, 100);
    applyPosition();
}

void PaneSplitter::setKeepClosed(int setting) {
    m_keepClosed = std::clamp(setting, 0, 100);
    if (QSplitterHandle* divider = handle(1))
        divider->setEnabled(m_keepClosed < 100);
    applyPosition();
}

void PaneSplitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    applyPosition();
}

void PaneSplitter::applyPosition() {
    if (count() < 2)
        return;
    // Keeping closed overrides the position without changing it, so a release puts the divider
    // back. Position 30 gives sizes 30000 and 70000; kept closed, 100000 and 0, which collapses
    // the second pane.
    const int first = m_keepClosed >= 100 ? 100 : m_position;
    setSizes({first * kScale, (100 - first) * kScale});
}

void PaneSplitter::takePositionFromPanes() {
    const QList<int> panes = sizes();
    // Panes without any extent yet give no ratio: the old position stays and nothing is divided by
    // zero.
    if (panes.size() < 2 || panes[0] + panes[1] <= 0)
        return;
    // Panes of 200 and 100 pixels give 66.67, stored as 67.
    m_position = static_cast<int>(std::lround(100.0 * panes[0] / (panes[0] + panes[1])));
}

} // namespace tally
