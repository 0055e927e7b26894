/*
 * Formats a number by working on its decimal digits as text, so that rounding never touches the
 * binary value. The digits are padded, rounded at the last decimal kept, then split at the point
 * and fitted to the picture.
 */
#include "common/NumberPicture.h"

#include "platform/LocaleFormats.h"

#include <cmath>

namespace tally {

QString FormatNumberPicture(double value, const QString& picture, QChar decimalSeparator) {
    const qsizetype point = picture.indexOf(u'.');
    const QString integerPicture = point < 0 ? picture : picture.left(point);
    const qsizetype minIntegerDigits = integerPicture.count(u'0');
    const qsizetype decimals = point < 0 ? 0 : picture.size() - point - 1;

    // "d.dddddddddddddde+x": the 15 significant digits and where the point belongs.
    const QString scientific = QString::number(std::fabs(value), 'e', 14);
    const qsizetype exponentAt = scientific.indexOf(u'e');
    QString digits = scientific.left(1) + scientific.mid(2, exponentAt - 2);
    qsizetype integerDigits = scientific.mid(exponentAt + 1).toInt() + 1;
    // Zeros are put in front so that one digit stands before the point: 0.05 has exponent -2 and
    // becomes "005...", read as 0.05.
    if (integerDigits < 1) {
        digits.prepend(QString(1 - integerDigits, u'0'));
        integerDigits = 1;
    }
    const qsizetype kept = integerDigits + decimals;
    // Ensures that the digit after the last one kept exists, as it decides the rounding.
    if (digits.size() <= kept)
        digits.append(QString(kept + 1 - digits.size(), u'0'));
    const bool roundUp = digits.at(kept) >= u'5';
    digits.truncate(kept);
    // Carries leftwards through nines. 9.96 by "#0.0" keeps "99", turns it into "00", and at index
    // -1 gains a leading 1, giving "10.0".
    for (qsizetype i = kept - 1; roundUp && i >= -1; --i) {
        if (i < 0) {
            digits.prepend(u'1');
            ++integerDigits;
        } else if (digits[i] == u'9') {
            digits[i] = u'0';
            continue;
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
        }
        break;
    }

    QString integerPart = digits.left(integerDigits);
    while (integerPart.size() > minIntegerDigits && integerPart.startsWith(u'0'))
        integerPart.remove(0, 1);
    if (integerPart.size() < minIntegerDigits)
        integerPart.prepend(QString(minIntegerDigits - integerPart.size(), u'0'));
    QString text = integerPart;
    if (decimals > 0)
        text += decimalSeparator + digits.mid(integerDigits);
    // Tested after rounding, so -0.04 by "#0.0" gives "0.0" without a sign.
    const bool roundsToZero = digits.count(u'0') == digits.size();
    if (value < 0 && !roundsToZero)
        text.prepend(u'-');
    return text;
}

QString FormatNumberPicture(double value, const QString& picture) {
    return FormatNumberPicture(value, picture, DecimalSeparator());
}

} // namespace tally
