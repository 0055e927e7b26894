#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace tally {

// The plain-text report window: the lines of a long operation, with Close and Print. It keeps
// its size between runs and its controls anchored to its edges, and closes itself a minute
// after it opened.
class frmResultReport : public QDialog {
    Q_OBJECT
public:
    explicit frmResultReport(QWidget* owner = nullptr);

    void setReportText(const QString& text);
    QString reportText() const;
    QTimer* autoCloseTimer() const { return m_autoClose; }
    // The auto-close timer's tick: closes the window.
    void timAutoClose_Timer();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void print();

    QPlainTextEdit* m_text;
    QPushButton* m_close;
    QPushButton* m_print;
    QTimer* m_autoClose;
    bool m_layoutStored = false;
};

// Shows the text in the report window, modal over the owner; returns when it is closed. Asked
// for inside a step of the program's own, it is shown once the outermost step has ended.
void ShowResultReport(const QString& text, QWidget* owner);
// Shows the text in the report window over the owner, not modal, and returns at once; the
// window is deleted when it closes.
void PostResultReport(const QString& text, QWidget* owner);

} // namespace tally
