#pragma once

// Uploads of parts of every session shown in the app that follow a change the director made:
// the deals of an import with their analyses, and a session whose movement changed. Each shows
// the upload status window, connects with the settings, uploads when it connected, and lets the
// status window close itself either way.

#include "appserver/basAppServerCommunicator.h"
#include "handrecords/ImportFilesDialog.h"
#include "session/provisioning/TableUpdateRequests.h"

namespace tally {

// The import dialog's follow-up: the deals and analyses, nothing else.
class ImportAppUpload final : public HandRecordAppUpload {
public:
    explicit ImportAppUpload(AppLinkSettings settings = DefaultAppLinkSettings())
        : m_settings(std::move(settings)) {}
    void uploadDealsAndAnalyses(QWidget* owner) override;

private:
    const AppLinkSettings m_settings;
};

// After a movement changed: everything but the creation of the sessions.
class MovementAppReupload final : public SessionReupload {
public:
    explicit MovementAppReupload(AppLinkSettings settings = DefaultAppLinkSettings())
        : m_settings(std::move(settings)) {}
    void uploadSessionAgain() override;

private:
    const AppLinkSettings m_settings;
};

} // namespace tally
