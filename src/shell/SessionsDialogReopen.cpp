/*
 * Registers a callback with the upload status window that posts the reopening to the main window's
 * event loop. When it runs with a session open, a dialog already visible is raised, else a new one
 * is built with its own uploads.
 */
#include "shell/SessionsDialogReopen.h"

#include "appserver/QueuedAppPublication.h"
#include "appserver/frmAppUploadStatus.h"
#include "database/SessionHandle.h"
#include "database/SessionOpenHooks.h"
#include "database/SessionsDialog.h"

#include <QMetaObject>
#include <memory>

namespace tally {

namespace {

// The uploads of a sessions dialog shown without being modal live as long as the dialog.
class DialogUploads final : public QObject {
public:
    AppServerUploads uploads;
};

} // namespace

SessionsDialogReopener::SessionsDialogReopener(QWidget& mainWindow) : m_mainWindow(&mainWindow) {
    // The callback holds a copy of the guarded pointer, not `this`, so it does nothing once the
    // main window is gone.
    frmAppUploadStatus::setSessionsDialogOpener([window = m_mainWindow] {
        // Queued: the status window finishes closing before the dialog comes up.
        if (window)
            QMetaObject::invokeMethod(
                window, [window] { show(window); }, Qt::QueuedConnection);
    });
}

SessionsDialogReopener::~SessionsDialogReopener() {
    frmAppUploadStatus::setSessionsDialogOpener({});
}

frmSessionDetails* SessionsDialogReopener::openDialog(const QWidget* mainWindow) {
    if (!mainWindow)
        return nullptr;
    // A closed dialog still waiting for its deferred deletion is hidden, so it does not count as
    // open.
    for (frmSessionDetails* dialog :
         mainWindow->findChildren<frmSessionDetails*>(QString(), Qt::FindDirectChildrenOnly))
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

void SessionsDialogReopener::show(QWidget* mainWindow) {
    if (!mainWindow || !OpenSession.SessionOpen)
        return;
    if (frmSessionDetails* dialog = openDialog(mainWindow)) {
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    auto uploads = std::make_unique<DialogUploads>();
    auto* dialog = new frmSessionDetails(
        {&uploads->uploads.status, SessionOpenHooks::current().loadSectionTable}, mainWindow);
    // The dialog already points at the uploads' status; as its child they are deleted with it,
    // after its own destructor body.
    uploads.release()->setParent(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->show();
}

} // namespace tally
