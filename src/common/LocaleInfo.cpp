/*
 * Answers two locale item numbers with the user's date or time picture, others with empty text.
 */
#include "common/LocaleInfo.h"

#include "platform/LocaleFormats.h"

namespace tally {

QString GetUserLocaleInfo(int item) {
    switch (item) {
    case LOCALE_SSHORTDATE:
        return ShortDateFormat();
    case LOCALE_STIMEFORMAT:
        return TimeFormat();
    default:
        return {};
    }
}

} // namespace tally
