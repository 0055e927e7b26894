#pragma once

// Dates and times as the user reads and types them in the database windows: in the user's
// short date and time formats, stored as date serials.

#include "platform/db/Value.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

namespace tally {

// A date typed in the user's short date format, with a two- or four-digit year (two digits
// below 30 are this century), or in the long or ISO form; nullopt when it is no date.
std::optional<QDate> ParseUserDate(const QString& text);
// A time typed in the user's time format, with or without seconds, or on the 24-hour clock;
// nullopt when it is no time.
std::optional<QTime> ParseUserTime(const QString& text);

// A stored date serial as text: the date alone for a whole day, the time alone for day 0, both
// otherwise; NULL as the empty text.
QString DateTimeValueText(const db::Value& value);

} // namespace tally
