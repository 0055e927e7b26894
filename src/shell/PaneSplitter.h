#pragma once

#include <QSplitter>

namespace tally {

// A splitter of two panes whose divider stands at a position in percent of its extent given to
// the first pane; the position holds when the splitter is resized. The second pane can be kept
// closed: then it is collapsed and its divider cannot be dragged until it is released.
class PaneSplitter : public QSplitter {
    Q_OBJECT
public:
    PaneSplitter(Qt::Orientation orientation, const QString& name, QWidget* parent = nullptr);

    // 0 to 100; values outside are taken as the nearest end.
    int position() const { return m_position; }
    void setPosition(int percent);

    // 0 lets the second pane open; 100 keeps it closed (below any position).
    int keepClosed() const { return m_keepClosed; }
    void setKeepClosed(int setting);

signals:
    // The user moved the divider; the position has been taken from the panes.
    void positionMoved(int percent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyPosition();
    void takePositionFromPanes();

    int m_position = 50;
    int m_keepClosed = 0;
};

} // namespace tally
