/*
 * Passes requests from the option dialogs on to functions that work on the main window. The window
 * is held through a QPointer, which turns null when it is destroyed, so a late call does nothing.
 */
#include "shell/OptionsMenus.h"

#include "shell/MainWindow.h"
#include "shell/SessionWindowState.h"

namespace tally {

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

} // namespace tally
