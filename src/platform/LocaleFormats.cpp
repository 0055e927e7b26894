/*
 * Reads the default QLocale afresh on each call, so a changed default shows in the next text.
 */
#include "platform/LocaleFormats.h"

#include <QLocale>

namespace tally {

QString ShortDateFormat() {
    return QLocale().dateFormat(QLocale::ShortFormat);
}

QString TimeFormat() {
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1Char('s'))) {
        const qsizetype minutes = format.indexOf(QStringLiteral("mm"));
        // Inserted right after the minutes, so "h:mm AP" becomes "h:mm:ss AP"; a picture without
        // "mm" is left unchanged.
        if (minutes >= 0)
            format.insert(minutes + 2, QStringLiteral(":ss"));
    }
    return format;
}

QString ShortDateText(const QDate& date) {
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString TimeText(const QTime& time) {
    return QLocale().toString(time, TimeFormat());
}

QChar DecimalSeparator() {
    // Keeps the first UTF-16 unit alone.
    return QLocale().decimalPoint().at(0);
}

} // namespace tally
