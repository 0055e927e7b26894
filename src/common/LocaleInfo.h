#pragma once

#include <QString>

namespace tally {

// Locale items by the platform's numbers.
constexpr int LOCALE_SSHORTDATE = 31;    // the user's short date picture
constexpr int LOCALE_STIMEFORMAT = 4099; // the user's time picture, with seconds

// The text of a locale item for the user's locale, as format pictures of this platform
// (usable with QLocale::toString); the empty text for an item this system does not know.
QString GetUserLocaleInfo(int item);

} // namespace tally
