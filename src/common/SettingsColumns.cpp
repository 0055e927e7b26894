/*
 * Reads the store afresh at each call, so a changed notation takes effect at once, and converts
 * the text through ToInt16.
 */
#include "common/SettingsColumns.h"

#include "common/Settings.h"
#include "platform/SettingsStore.h"
#include "platform/VbHelpers.h"

namespace tally {

int GetResultTPC() {
    const QString stored = SettingsStore::get(kSettingsApp, QStringLiteral("Settings"),
                                              QStringLiteral("ResultTPC"), QStringLiteral("0"));
    return ToInt16(NumberFromText(stored));
}

} // namespace tally
