#pragma once

#include "admin/CableTerminal.h"
#include "platform/Installable.h"

#include <QString>
#include <functional>

class QAction;

namespace tally {

class frmMain;

// Opens a file in the desktop's text editor; false when no editor could be started.
class TextFileOpener : public Installable<TextFileOpener> {
public:
    virtual ~TextFileOpener() = default;
    virtual bool open(const QString& path) = 0;

    static TextFileOpener& fallback();
};

// What the main window's menu items do. Items that open a dialog or routine of another
// subsystem go through the dialog launcher; the shell's own items are handled here.
class MenuActions {
public:
    explicit MenuActions(frmMain& window);

    void runConcurrently();
    void showLogFile();
    void clearLogFile();
    void selectLanguage(int language);
    void generalOptions();

private:
    void connectItem(const char* group, int index, std::function<void()> handler);
    void connectAction(QAction* item, std::function<void()> handler);

    frmMain& m_window;
    CableTerminal m_cable;
};

} // namespace tally
