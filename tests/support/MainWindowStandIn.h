#pragma once

#include "common/MainWindowStatus.h"

#include <QProgressBar>
#include <QWidget>

namespace tmtest {

// The program's main window as the work below the shell sees it: a window named like the real
// one, with its status bar and its (hidden) progress bar, installed as the status widgets and
// the main window for as long as it lives. Never shown unless a test shows it.
class MainWindowStandIn final : public QWidget {
public:
    MainWindowStandIn() {
        setObjectName(QStringLiteral("frmMain"));
        m_progress->setObjectName(QStringLiteral("ProgressBar1"));
        m_progress->hide();
        m_widgets.setMainWindowWidgets(m_bar, m_progress);
        m_widgets.setMainWindow(this);
    }

    tally::StatusPanelBar* bar() const { return m_bar; }
    QProgressBar* progress() const { return m_progress; }

private:
    tally::StatusPanelBar* m_bar = new tally::StatusPanelBar(this);
    QProgressBar* m_progress = new QProgressBar(this);
    tally::StatusWidgetSet m_widgets;
    const tally::StatusWidgets::ScopedInstall m_installed{m_widgets};
};

} // namespace tmtest
