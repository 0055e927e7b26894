#include "shell/OptionsMenus.h"

#include "common/Settings.h"
#include "database/SessionHandle.h"
#include "options/OptionsGeneral.h"
#include "shell/MainWindow.h"
#include "shell/ProgramModeLayout.h"
#include "shell/SessionWindowState.h"
#include "shell/ShellServices.h"

#include <QAction>
#include <array>

namespace tally {

namespace {

// The four settings whose change the open session's views must show.
std::array<int, 4> viewSettings() {
    return {GetResultTPC(), GetProgramMode(), GetResultMatrix(), GetResultMatrixScorePoints()};
}

void openGeneralOptions(frmMain& window, DirectorPager& pager) {
    const std::array<int, 4> before = viewSettings();
    {
        frmOptionsGeneral dialog(&pager, &window);
        dialog.exec();
    }
    const std::array<int, 4> after = viewSettings();
    if (!Session.SessionOpen || before == after)
        return;
    if (before[1] != after[1])
        ApplyProgramModeLayout(window);
    SessionViews& views = SessionViews::current();
    views.fillReceivedDataList();
    views.initMatrixResult();
    views.matrixResultFillFromDB();
}

} // namespace

WindowResultColumns::WindowResultColumns(frmMain& window) : m_window(&window) {}

void WindowResultColumns::saveWidths() {
    if (m_window)
        SaveResultColumnWidths(*m_window);
}

void WindowResultColumns::applyWidths() {
    if (m_window)
        ApplyResultColumnWidths(*m_window);
}

WindowAppUploadMenu::WindowAppUploadMenu(frmMain& window) : m_window(&window) {}

void WindowAppUploadMenu::enableAppUploadMenu() {
    if (m_window)
        EnableAppUploadMenu(*m_window);
}

void ConnectOptionDialogs(frmMain& window, DirectorPager& pager) {
    QObject::connect(window.menuItem(QStringLiteral("mnuTools"), 0), &QAction::triggered, &window,
                     [&window] { frmColumns(&window).exec(); });
    QObject::connect(window.menuItem(QStringLiteral("mnuOptions"), 1), &QAction::triggered, &window,
                     [&window, &pager] { openGeneralOptions(window, pager); });
    QObject::connect(window.menuItem(QStringLiteral("mnuOptions"), 2), &QAction::triggered, &window,
                     [&window] { frmAppSettings(DefaultAppLinkSettings(), &window).exec(); });
}

} // namespace tally
