#pragma once

#include "options/AppSettings.h"
#include "options/Columns.h"

#include <QPointer>

namespace tally {

class frmMain;

// The main window's received-results list as the column chooser stores its choice.
class WindowResultColumns final : public ResultColumnLayout {
public:
    explicit WindowResultColumns(frmMain& window);
    void saveWidths() override;
    void applyWidths() override;

private:
    QPointer<frmMain> m_window;
};

// The main window's app-upload entry as the app settings switch it.
class WindowAppUploadMenu final : public AppUploadMenu {
public:
    explicit WindowAppUploadMenu(frmMain& window);
    void enableAppUploadMenu() override;

private:
    QPointer<frmMain> m_window;
};

} // namespace tally
