#pragma once

#include <QObject>
#include <QPoint>

class QAction;
class QMenu;
class QTabBar;
class QTreeWidget;

namespace tally {

class frmMain;
struct ShellServices;

// What the popup menus of the tables list and the received-results list do, when they open,
// and the lists' keyboard and double-click shortcuts.
class ListPopups final : public QObject {
public:
    explicit ListPopups(frmMain& window);

    QMenu* mnuPopup() const { return m_tables; }
    QMenu* mnuScorePopup() const { return m_scores; }
    // Item k (1 to 7, 1 to 4) of a popup; separators count.
    QAction* tablesItem(int item) const;
    QAction* scoreItem(int item) const;

    // Enables the tables popup's items for the program mode, the tables tab and the
    // connection, and shows it; nothing over the empty area of the list. True when shown.
    bool showTablesPopup(const QPoint& atList);
    bool showScorePopup(const QPoint& atList);
    // Opens the score correction on the selected result, when the list has any rows.
    void openScoreCorrection();
    // Asks first; No deletes nothing.
    void deleteScores(bool eraseRecords);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enableTablesItems();

    QWidget* m_window;
    const ShellServices& m_services;
    QTreeWidget* m_tablesList;
    QTabBar* m_tablesTabs;
    QTreeWidget* m_resultsList;
    QMenu* m_tables;
    QMenu* m_scores;
    bool m_resultsFocused = false;
};

} // namespace tally
