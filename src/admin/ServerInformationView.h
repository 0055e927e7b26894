#pragma once

#include "platform/Installable.h"

#include <QString>

namespace tally {

// The main window's rows of base-station information (`lvwWTCPInfo`) that the channel and
// region dialogs renew. The main window installs its list; until then nothing is shown.
class ServerInformationView : public Installable<ServerInformationView> {
public:
    virtual ~ServerInformationView() = default;
    // Row 8: the channel as the dialog shows it.
    virtual void showChannel(const QString& channel) = 0;
    // Row 9: the region (1 to 5) by its name, which follows a change of language.
    virtual void showRegion(int region) = 0;

    static ServerInformationView& fallback();
};

} // namespace tally
