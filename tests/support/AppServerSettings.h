#pragma once

// The program's settings naming a stand-in as its app server, as the production end point:
// club 4711, password "pw", publication in the app switched on. Whatever the program or a
// process started by the test sends to the app server then reaches the stand-in.

#include "appserver/AppServerStandIn.h"
#include "common/Settings.h"
#include "common/ValueCrypto.h"
#include "platform/SettingsStore.h"

namespace tmtest {

inline void PublishToStandIn(const tally::sim::AppServerStandIn& server) {
    const std::pair<const char*, QString> settings[] = {
        {"AppPublication", "yes"},
        {"EndPoint", "3"},
        {"AltServerPort", "no"},
        {"ProductionHost", server.endPoint().mid(8).chopped(1)},
        {"ClubNumber", "4711"},
        {"Password", tally::EncryptSettingValue("pw")},
    };
    for (const auto& [key, value] : settings)
        tally::SettingsStore::save(tally::kSettingsApp, "App", key, value);
}

} // namespace tmtest
