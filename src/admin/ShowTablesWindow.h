#pragma once

#include "session/SectionTable.h"

#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tally {

// The tables the base station holds, with the log state it reports for each, and the actions
// on the selected ones: log off, delete, reset or update the terminals' settings, show or
// retrieve their results, and the recovery of a base station that holds no table. The list is
// read from the base station when the window is built and again after a log-off or a delete.
class frmShowTables : public QDialog {
    Q_OBJECT
public:
    explicit frmShowTables(QWidget* owner = nullptr);

    void logOffOrDeleteTables(bool deleteTables);
    void resetOrUpdateTables(bool reset);
    void retrieveScores();
    void showScores();
    void recoverServer();

    // The 1-based index of the table's row; 0 when the list has none.
    int tableItem(const TableKey<SectionCode>& key) const;
    // A terminal reported the table's log state (1 logged on, 2 logged off): the row's status
    // picture follows.
    void showLogState(int item, int16_t state);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillServerTableList();
    // The keys ("section code-table") of the selected rows, in list order.
    QStringList selectedKeys() const;
    bool selectAllOnKey(const QKeyEvent* event);

    QTreeWidget* m_tables;
    QLabel* m_count;
    QPushButton* m_logOff;
    QPushButton* m_delete;
    QPushButton* m_reset;
    QPushButton* m_updateSettings;
    QPushButton* m_retrieve;
    QPushButton* m_show;
    QPushButton* m_recovery;
    QPushButton* m_close;
};

} // namespace tally
