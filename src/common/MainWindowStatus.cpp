/*
 * Writes progress and notices into the status bar of whatever StatusWidgets is installed. The free
 * functions ask for the widgets at each call and cope with null, so callers need no check of their
 * own. A progress run goes from ShowStatusProgressBar through SetStatusProgressValue to
 * HideStatusProgressBar, and shares panel 3 with the notices and the lock-wait text.
 * LockWaitInStatusLine saves that panel's text before a wait and puts it back afterwards.
 */
#include "common/MainWindowStatus.h"

#include "common/Texts.h"
#include "platform/PromptService.h"
#include "platform/WindowWait.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <algorithm>

namespace tally {

namespace {

constexpr int kProgressPanel = 3;
constexpr int kPagerPanel = 6;

StatusPanelBar* statusBar() {
    return StatusWidgets::current().statusBar();
}

QProgressBar* progressBar() {
    return StatusWidgets::current().progressBar();
}

class NoStatusWidgets final : public StatusWidgets {
public:
    QWidget* mainWindow() const override { return nullptr; }
    StatusPanelBar* statusBar() const override { return nullptr; }
    QProgressBar* progressBar() const override { return nullptr; }
    QLabel* detectionLabel() const override { return nullptr; }
};

} // namespace

StatusWidgets& StatusWidgets::fallback() {
    static NoStatusWidgets none;
    return none;
}

StatusPanelBar::StatusPanelBar(QWidget* parent, int panelCount) : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar1"));
    setSizeGripEnabled(false);
    for (int i = 0; i < panelCount; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("panel%1").arg(i + 1));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Index 2, which is panel 3, takes the spare width; the other panels have stretch 0.
        addPermanentWidget(label, i == kProgressPanel - 1 ? 1 : 0);
        m_panels << label;
    }
}

QLabel* StatusPanelBar::panel(int number) const {
    // value() gives null outside the list, so panel 0 or 7 of a six-panel bar is null, and callers
    // test for that.
    return m_panels.value(number - 1, nullptr);
}

void SetStatusPanelText(int panel, const QString& text) {
    StatusPanelBar* bar = statusBar();
    if (!bar || !bar->panel(panel))
        return;
    bar->panel(panel)->setText(text);
    // Paints at once, so the text appears even while a long job keeps the event loop waiting.
    bar->repaint();
}

QString StatusPanelText(int panel) {
    StatusPanelBar* bar = statusBar();
    return bar && bar->panel(panel) ? bar->panel(panel)->text() : QString();
}

void ShowStatusNotice(const QString& text) {
    const bool shown = statusBar() != nullptr;
    if (shown)
        SetStatusPanelText(kProgressPanel, text);
    if (!shown || !DisplayShown())
        WriteUnseenLines(text);
}

void ShowPagerConnected(bool connected) {
    SetStatusPanelText(kPagerPanel,
                       GetText(2507) + QLatin1Char(' ') + GetText(connected ? 2420 : 2421));
}

void ShowStatusProgressBar(int maximum) {
    StatusPanelBar* bar = statusBar();
    QProgressBar* progress = progressBar();
    if (!bar || !progress || !bar->panel(kProgressPanel))
        return;
    const int border = bar->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const QRect panel = bar->panel(kProgressPanel)->geometry();
    // setParent() hides the widget, so show() has to follow, and raise() puts it above the panel's
    // label. With a border of 2, a panel at 100 that is 200 wide and a bar 24 high, it gets left
    // 102, top 6, width 196 and height 16.
    progress->setParent(bar);
    progress->setGeometry(panel.left() + border, 3 * border,
                          std::max(0, panel.width() - 2 * border),
                          std::max(0, bar->height() - 4 * border));
    progress->setMaximum(maximum);
    progress->show();
    progress->raise();
    WindowWait::yieldOnce(WaitKind::StatusLine);
}

void HideStatusProgressBar() {
    if (QProgressBar* progress = progressBar()) {
        progress->setValue(0);
        progress->hide();
    }
}

// QProgressBar ignores a value above its maximum: unclamped, 12 of 10 would leave the bar where it
// stood.
void SetStatusProgressValue(int value) {
    if (QProgressBar* progress = progressBar()) {
        // A count beyond the maximum shows a full bar.
        progress->setValue(std::min(value, progress->maximum()));
    }
}

void LockWaitInStatusLine::shown() {
    constexpr int kStatusTextPanel = 3;
    // Waits can nest. If the panel reads "Ready", the outer wait saves "Ready" and the inner one
    // saves text 1712, so ending the inner wait leaves the message up and ending the outer one
    // brings "Ready" back.
    m_before.push_back(StatusPanelText(kStatusTextPanel));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetStatusPanelText(kStatusTextPanel, GetText(1712));
}

void LockWaitInStatusLine::hidden() {
    constexpr int kStatusTextPanel = 3;
    // Without a matching shown() there is no cursor override of this class to undo.
    if (m_before.isEmpty())
        return;
    const QString before = m_before.takeLast();
    // A notice set while the wait was shown stands: only the wait's own text gives way.
    if (StatusPanelText(kStatusTextPanel) == GetText(1712))
        SetStatusPanelText(kStatusTextPanel, before);
    QApplication::restoreOverrideCursor();
}

} // namespace tally
