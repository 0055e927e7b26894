/*
 * Parses typed dates and times by trying a list of formats in turn and taking the first that fits,
 * and turns stored serials back into text. Blanks around the entry are dropped first.
 */
#include "database/DateTimeEntry.h"

#include "platform/LocaleFormats.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace tally {

namespace {

constexpr int kCenturyPivot = 30; // two-digit years below it are this century

QStringList dateFormats() {
    const QLocale locale;
    QStringList formats;
    QString shortFormat = ShortDateFormat();
    // A short format with a two-digit year is also tried with four digits, and that form goes
    // first: d/M/yy puts d/M/yyyy ahead of itself.
    if (!shortFormat.contains(QStringLiteral("yyyy")))
        formats << QString(shortFormat).replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    formats << shortFormat << locale.dateFormat(QLocale::LongFormat)
            << QStringLiteral("yyyy-MM-dd");
    return formats;
}

QStringList timeFormats() {
    const QLocale locale;
    return {TimeFormat(), locale.timeFormat(QLocale::ShortFormat), QStringLiteral("H:mm:ss"),
            QStringLiteral("H:mm")};
}

} // namespace

std::optional<QDate> ParseUserDate(const QString& text) {
    const QString entry = text.trimmed();
    const QLocale locale;
    for (const QString& format : dateFormats()) {
        QDate date = locale.toDate(entry, format);
        if (!date.isValid())
            continue;
        // The format that matched tells how the year was typed. Qt reads two digits as 19xx, so 29
        // arrives as 1929 and becomes 2029, while 30 stays 1930; a typed 1925 is kept.
        const bool twoDigitYear = !format.contains(QStringLiteral("yyyy"));
        if (twoDigitYear && date.year() < 1900 + kCenturyPivot)
            date = date.addYears(100);
        return date;
    }
    return std::nullopt;
}

std::optional<QTime> ParseUserTime(const QString& text) {
    const QString entry = text.trimmed();
    const QLocale locale;
    for (const QString& format : timeFormats()) {
        const QTime time = locale.toTime(entry, format);
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

QString DateTimeValueText(const db::Value& value) {
    if (value.isNull())
        return {};
    if (value.variant().typeId() == QMetaType::QString) // written as text by another program
        return value.toText();
    const double serial = value.toDouble();
    const QDateTime when = value.toDateTime();
    // 45000.0 gives the date, 0.75 the time and 45000.75 both.
    if (serial == std::floor(serial))
        return ShortDateText(when.date());
    if (std::trunc(serial) == 0)
        return TimeText(when.time());
    return ShortDateText(when.date()) + QLatin1Char(' ') + TimeText(when.time());
}

} // namespace tally
