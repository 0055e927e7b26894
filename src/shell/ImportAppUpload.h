#pragma once

// The import dialog's follow-up that brings the new deals, with their analyses, to the app
// server: every session shown in the app gets its deals and analyses, nothing else.

#include "appserver/basAppServerCommunicator.h"
#include "handrecords/ImportFilesDialog.h"

namespace tally {

class ImportAppUpload final : public HandRecordAppUpload {
public:
    explicit ImportAppUpload(AppLinkSettings settings = DefaultAppLinkSettings())
        : m_settings(std::move(settings)) {}

    // The status window, shown without being modal; the connection from the settings; the
    // upload when it connected; and the status window closing itself either way.
    void uploadDealsAndAnalyses(QWidget* owner) override;

private:
    const AppLinkSettings m_settings;
};

} // namespace tally
