#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace tally {

// The number at the start of a text, as the scoring program's own conversion reads it:
// spaces, tabs and line feeds are skipped anywhere, "." is the decimal point, an exponent
// (E or D) and the prefixes "&H" and "&O" are understood; anything else ends the number.
// A text without a leading number gives 0.
double Val(const QString& text);

// Round to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);

// Whole-number conversions with that rounding; out of range raises the overflow error (6).
int16_t ToInt16(double value);
int32_t ToInt32(double value);

// Whole-number conversion of a text as a whole ("12", " 7 ", "-3.5", "&HFF"); a text that is
// not a number, the empty text included, raises the type-mismatch error (13).
double NumberFromText(const QString& text);
bool IsNumeric(const QString& text);

// Boolean conversion of a text: "True" and "False" in any letter case, or a number, true when
// it is not 0; any other text raises the type-mismatch error (13).
bool BooleanFromText(const QString& text);
// "True" or "False", the form logs and stored settings write a boolean in.
QString BoolText(bool value);

// Removes leading and trailing spaces only (tabs and line breaks stay).
QString TrimSpaces(const QString& text);

// Date serials: days since 1899-12-30, the fraction the time of day. A serial outside the
// dates 100-01-01 to 9999-12-31 (NaN and infinity included) gives an invalid date.
double ToDateSerial(const QDateTime& when);
QDateTime FromDateSerial(double serial);
double DateSerialOf(const QDate& date);

} // namespace tally
