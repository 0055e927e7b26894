#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace tally {

class SynchronizeRun;

// Brings the base station's tables and this computer's Tables rows together again by the
// options the director sets, and reports every table it handled; its second page recovers the
// base station from the session database. Unloaded after a run.
class frmSynchronize : public QDialog {
    Q_OBJECT
public:
    explicit frmSynchronize(QWidget* owner = nullptr);

    void synchronize();
    void recoverServer();

private:
    // The base station's tables, each against its Tables row; `inServer` takes the keys
    // ("section ID-table") of this computer's tables found there.
    void synchronizeServerTables(SynchronizeRun& run);
    void synchronizeClientTables(SynchronizeRun& run);
    // This computer's tables the base station lacks, loaded into it: every row and the load it
    // owes written first, in one transaction, then sent.
    static void loadClientTables(SynchronizeRun& run);

    QTabBar* m_tabs;
    QWidget* m_pages[2];
    QCheckBox* m_deleteObsolete;
    QRadioButton* m_tablesInServer[2];
    QCheckBox* m_takeOver;
    QRadioButton* m_tablesInClient[2];
    QCheckBox* m_deleteFromSession;
    QPushButton* m_synchronize;
    QPushButton* m_recovery;
    QPushButton* m_cancel;
};

} // namespace tally
