#pragma once

#include <QStatusBar>
#include <QVector>

class QLabel;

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

// These act on the loaded main window's status bar and its progress bar `ProgressBar1`;
// without a main window they do nothing.
void SetStatusPanelText(int panel, const QString& text);
// The panel's text; empty without a main window.
QString StatusPanelText(int panel);
// Panel 6: "Pager connected:" and "yes" or "no".
void ShowPagerConnected(bool connected);
// Shows the progress bar inside panel 3 with the given maximum.
void ShowStatusProgressBar(int maximum);
void HideStatusProgressBar();
void SetStatusProgressValue(int value);

} // namespace tally
