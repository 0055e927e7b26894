#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace tally {

// The user's date, time and number formats, as log lines and displays use them.
QString ShortDateText(const QDate& date); // the user's short date format
QString TimeText(const QTime& time);      // the user's time format, with seconds
QChar DecimalSeparator();

// The format pictures behind those texts, in the platform's (Qt's) picture syntax.
QString ShortDateFormat();
QString TimeFormat(); // always shows the seconds

} // namespace tally
