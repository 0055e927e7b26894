#pragma once

#include <QPointer>
#include <QWidget>

namespace tally {

class frmSessionDetails;

// Brings the sessions dialog back once the upload status window that an upload from it opened
// has closed: not modal, owned by the main window. The dialog is shown after the status window
// is gone, never from inside its close; a sessions dialog still open is raised instead of a
// second one made. Installed as the status window's opener for as long as it lives.
class SessionsDialogReopener {
public:
    explicit SessionsDialogReopener(QWidget& mainWindow);
    ~SessionsDialogReopener();
    SessionsDialogReopener(const SessionsDialogReopener&) = delete;
    SessionsDialogReopener& operator=(const SessionsDialogReopener&) = delete;

    // The sessions dialog the main window owns, or nullptr.
    static frmSessionDetails* openDialog(const QWidget* mainWindow);

private:
    static void show(QWidget* mainWindow);

    QPointer<QWidget> m_mainWindow;
};

} // namespace tally
