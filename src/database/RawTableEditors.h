#pragma once

// The two raw table windows of the open session database: the data editor, which offers every
// table of the file, and the movement editor, which shows `RoundData` in one of two orders.
// Each grid works on a connection of its own to the session file, closed with its window.

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;

namespace tally {

class RawTableEditorModel;

// Tools > Database > Database editor.
class frmDataEditor : public QDialog {
    Q_OBJECT
public:
    explicit frmDataEditor(QWidget* owner = nullptr);
    ~frmDataEditor() override;
    RawTableEditorModel* model() const { return m_data; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void chooseTable(int index);

    QLabel* m_label;
    QComboBox* m_tables;
    RawTableEditorModel* m_data;
    QTableView* m_grid;
    QPushButton* m_close;
    bool m_layoutStored = false;
};

// Session > Edit movement. The opener sets it up from outside (OpenMovementEditor).
class frmEditDatabase : public QDialog {
    Q_OBJECT
public:
    explicit frmEditDatabase(QWidget* owner = nullptr);
    ~frmEditDatabase() override;
    RawTableEditorModel* model() const { return m_data; }
    QRadioButton* sortOption(int index) const { return m_sort.at(index); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void sortBy(int index);

    QList<QRadioButton*> m_sort;
    RawTableEditorModel* m_data;
    QTableView* m_grid;
    QPushButton* m_close;
};

// Loads the movement editor for the open session, sorted by table: caption, database and the
// first sort option set as its opener does before it shows the window.
void PrepareMovementEditor(frmEditDatabase& editor);

} // namespace tally
