/*
 * Makes identifiers as 32 bare upper-case digits and checks texts in that form or in the
 * 38-character form with braces and hyphens.
 */
#include "common/Guid.h"

#include <QUuid>

namespace tally {

namespace {

bool isHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

QString CreateGUID() {
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return {};
    // Id128 writes the digits without braces and hyphens, but in lower case.
    return QString::fromLatin1(id.toByteArray(QUuid::Id128)).toUpper();
}

bool IsValidGUID(const QString& text) {
    // isHexDigit knows only "A" to "F", so lower-case letters must be raised first.
    const QString upper = text.toUpper();
    if (upper.size() == 32)
        return std::all_of(upper.begin(), upper.end(), isHexDigit);
    if (upper.size() != 38)
        return false;
    // The opening brace shifts the groups by one: 8 digits fill positions 1 to 8, which puts the
    // hyphens at 9, 14, 19 and 24 and the closing brace at 37.
    for (qsizetype i = 0; i < upper.size(); ++i) {
        const QChar c = upper[i];
        switch (i) {
        case 0:
            if (c != QLatin1Char('{'))
                return false;
            break;
        case 9:
        case 14:
        case 19:
        case 24:
            if (c != QLatin1Char('-'))
                return false;
            break;
        case 37:
            if (c != QLatin1Char('}'))
                return false;
            break;
        default:
            if (!isHexDigit(c))
                return false;
        }
    }
    return true;
}

} // namespace tally
