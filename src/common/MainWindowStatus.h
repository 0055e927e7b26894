#pragma once

#include "platform/Installable.h"
#include "platform/db/LockWait.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QVector>

namespace tally {

// The main window's status bar `StatusBar1`: panels of text numbered from 1 (1 the client,
// 2 the reading status, 3 status texts and the progress bar, 4 the program mode, 6 the pager).
class StatusPanelBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusPanelBar(QWidget* parent = nullptr, int panelCount = 6);
    QLabel* panel(int number) const;
    int panelCount() const { return static_cast<int>(m_panels.size()); }

private:
    QVector<QLabel*> m_panels;
};

// The shell's widgets that the work below it writes its progress into: the main window's status
// bar and progress bar, and the splash window's line for the base-station search; and the main
// window itself, which owns the dialogs and reports that work opens. The shell's windows hand
// them over as they are built; one whose window is not there is null, and with none installed
// all are, so that what would be written into them is dropped and a dialog has no owner.
class StatusWidgets : public Installable<StatusWidgets> {
public:
    virtual ~StatusWidgets() = default;
    virtual QWidget* mainWindow() const = 0;
    virtual StatusPanelBar* statusBar() const = 0;
    virtual QProgressBar* progressBar() const = 0;
    virtual QLabel* detectionLabel() const = 0;

    static StatusWidgets& fallback();
};

// The widgets as their windows set them; a widget deleted reads as null.
class StatusWidgetSet final : public StatusWidgets {
public:
    QWidget* mainWindow() const override { return m_mainWindow; }
    StatusPanelBar* statusBar() const override { return m_statusBar; }
    QProgressBar* progressBar() const override { return m_progressBar; }
    QLabel* detectionLabel() const override { return m_detectionLabel; }

    void setMainWindowWidgets(StatusPanelBar* bar, QProgressBar* progress) {
        m_statusBar = bar;
        m_progressBar = progress;
    }
    void setDetectionLabel(QLabel* label) { m_detectionLabel = label; }
    void setMainWindow(QWidget* window) { m_mainWindow = window; }

private:
    QPointer<QWidget> m_mainWindow;
    QPointer<StatusPanelBar> m_statusBar;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QLabel> m_detectionLabel;
};

// These act on the installed status bar and progress bar; without them they do nothing.
void SetStatusPanelText(int panel, const QString& text);
// Says `text` where the director sees it: in the status bar's panel of status texts, and on
// standard error when no window is shown (or the main window is not there yet).
void ShowStatusNotice(const QString& text);
// The panel's text; empty without a status bar.
QString StatusPanelText(int panel);
// Panel 6: "Pager connected:" and "yes" or "no".
void ShowPagerConnected(bool connected);
// Shows the progress bar inside panel 3 with the given maximum.
void ShowStatusProgressBar(int maximum);
void HideStatusProgressBar();
void SetStatusProgressValue(int value);

// The wait for another program's write lock on the session as the window shows it: text 1712 in
// the panel of status texts and the wait pointer, and the panel's text as it was after it,
// unless a notice took the panel meanwhile.
class LockWaitInStatusLine final : public db::LockWait::Display {
public:
    void shown() override;
    void hidden() override;

private:
    QVector<QString> m_before; // the panel's text before each wait under way, innermost last
};

} // namespace tally
