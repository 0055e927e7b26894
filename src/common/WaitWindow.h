#pragma once

#include <QWidget>

class QLabel;

namespace tally {

// The small window that says what the program is busy with while the main window waits.
class frmPreparing : public QWidget {
    Q_OBJECT
public:
    explicit frmPreparing(QWidget* parent = nullptr);
    QLabel* textLabel() const { return m_text; }

private:
    QLabel* m_text;
};

// Shows the wait window with the text and disables the main window (hourglass pointer). Never
// leaves the main window disabled: on a failure the wait window is hidden again.
void ShowPreparing(const QString& text);
// Enables the main window, restores its pointer and unloads the wait window.
void HidePreparing();
// The text label of the wait window while it is shown; nullptr otherwise.
QLabel* PreparingLabel();

// Shows the wait window for as long as it lives, whatever way the work ends.
class WaitWindowScope {
public:
    explicit WaitWindowScope(const QString& text) { ShowPreparing(text); }
    ~WaitWindowScope() { HidePreparing(); }
    WaitWindowScope(const WaitWindowScope&) = delete;
    WaitWindowScope& operator=(const WaitWindowScope&) = delete;
};

} // namespace tally
