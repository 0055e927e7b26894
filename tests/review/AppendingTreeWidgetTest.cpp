#include "review/AppendingTreeWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <functional>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// Counts the paint events of the list's rows.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void addRows(QTreeWidget& list, int from, int count) {
    for (int i = from; i < from + count; ++i)
        list.addTopLevelItem(
            new QTreeWidgetItem(QStringList{QString::number(i), QStringLiteral("row %1").arg(i)}));
}

// The list's layout and the repaint it asks for, which run from a timer and a posted event.
void settle() {
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

// What the window shows on its screen, and the list drawn afresh as it stands.
void expectShowsWhatItHolds(QTreeWidget& list, const char* step) {
    const QImage shown = list.screen()->grabWindow(list.winId()).toImage();
    const QImage drawn = list.grab().toImage();
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32),
              drawn.convertToFormat(QImage::Format_RGB32))
        << step;
}

// Each pass of rows reaches the window as a list rebuilt with them would look; rows appended
// below what it shows cost no repaint of the rows in sight.
TEST(AppendingTreeWidget, ShowsEveryPassAsARebuildWouldAndRepaintsOnlyChangesInSight) {
    struct Case {
        const char* name;
        std::function<void(QTreeWidget&)> pass;
        bool repaints;
    };
    const std::vector<Case> cases = {
        {"rows into the empty space", [](QTreeWidget& l) { addRows(l, 0, 3); }, true},
        {"rows filling the view", [](QTreeWidget& l) { addRows(l, 3, 40); }, true},
        {"rows below the view", [](QTreeWidget& l) { addRows(l, 43, 5); }, false},
        {"one more below", [](QTreeWidget& l) { addRows(l, 48, 1); }, false},
        {"a row on top",
         [](QTreeWidget& l) { l.insertTopLevelItem(0, new QTreeWidgetItem(QStringList{"top"})); },
         true},
        {"a row removed in sight", [](QTreeWidget& l) { delete l.takeTopLevelItem(1); }, true},
        {"scrolled to the end",
         [](QTreeWidget& l) { l.verticalScrollBar()->setValue(l.verticalScrollBar()->maximum()); },
         true},
        // The last row ends above the bottom: the next shows in part.
        {"rows below the end in sight", [](QTreeWidget& l) { addRows(l, 49, 4); }, true},
        {"scrolled back to the top", [](QTreeWidget& l) { l.verticalScrollBar()->setValue(0); },
         true},
        {"rows below the view again", [](QTreeWidget& l) { addRows(l, 60, 2); }, false},
        {"a row removed out of sight, one appended",
         [](QTreeWidget& l) {
             delete l.takeTopLevelItem(0);
             addRows(l, 53, 1);
         },
         true},
        {"text changed in sight",
         [](QTreeWidget& l) { l.topLevelItem(2)->setText(1, QStringLiteral("changed")); }, true},
    };
    AppendingTreeWidget list;
    list.setColumnCount(2);
    list.setRootIsDecorated(false);
    list.setUniformRowHeights(true);
    list.resize(300, 200);
    list.show();
    PaintCounter counter;
    list.viewport()->installEventFilter(&counter);
    settle();
    expectShowsWhatItHolds(list, "empty");
    for (const Case& c : cases) {
        counter.paints = 0;
        c.pass(list);
        settle();
        EXPECT_EQ(counter.paints > 0, c.repaints) << c.name;
        expectShowsWhatItHolds(list, c.name); // paints the list anew to compare
    }
}

} // namespace
