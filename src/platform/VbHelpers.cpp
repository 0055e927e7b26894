/*
 * Converts between texts, numbers, booleans and date serials. Val() reads whatever number a text
 * begins with, while IsNumeric() and NumberFromText() accept only a text that is a number from end
 * to end. Both ways share numberPrefix(), which measures the decimal number, and parsePrefix(),
 * which turns that length into a double with a dot as decimal point. Only the whole-text pair
 * first replaces the locale's own decimal sign, through withDotDecimal().
 */
#include "platform/VbHelpers.h"

#include "platform/Error.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace tally {

namespace {

const QDate kEpoch(1899, 12, 30);
// The dates a serial can stand for: 1 January 100 to 31 December 9999.
constexpr qint64 kFirstDateSerial = -657434;
constexpr qint64 kLastDateSerial = 2958465;

bool isSkippedSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

// Reads "&H..." or "&O..." digits; the value wraps as the scoring program's integers do:
// up to 4 hex digits is a 16-bit value, more a 32-bit one.
double radixValue(const QString& digits, int radix) {
    qint64 value = 0;
    int count = 0;
    for (const QChar c : digits) {
        const int d =
            c.isDigit() ? c.digitValue()
            : (radix == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
                ? c.toLower().unicode() - 'a' + 10
                : -1;
        if (d < 0 || d >= radix)
            break;
        value = value * radix + d;
        ++count;
        // Stopping once the value passes 32 bits keeps the qint64 from overflowing on a long run
        // of digits.
        if (value > 0xFFFFFFFFLL)
            break;
    }
    if (count == 0)
        return 0;
    // Hex goes by the count of digits, leading zeros included: &HFFFF gives -1 but &H0FFFF gives
    // 65535. Octal goes by the value: &O177777 is the largest 16-bit pattern and gives -1,
    // &O200000 gives 65536.
    const bool shortForm = radix == 16 ? count <= 4 : value <= 0177777;
    if (shortForm)
        return static_cast<int16_t>(static_cast<uint16_t>(value));
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The longest prefix of `s` that is a decimal number with optional exponent; its length.
qsizetype numberPrefix(const QString& s) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    // Counted on both sides of the point together, so "5." and ".5" are numbers while "." and "-"
    // are not.
    qsizetype digits = 0;
    // isDigit() also accepts the digits of other scripts; the bound of 128 leaves only 0 to 9,
    // which strtod_l can read.
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    // The exponent counts only when a digit follows it: "1e5" has length 3, but "1e" and "1e+"
    // have length 1, the mark being left out of the number.
    if (i < n && QStringLiteral("eEdD").contains(s[i])) {
        qsizetype j = i + 1;
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            ++j;
        qsizetype expDigits = 0;
        while (j < n && s[j].isDigit() && s[j].unicode() < 128) {
            ++j;
            ++expDigits;
        }
        if (expDigits > 0)
            i = j;
    }
    return i;
}

// The "C" numeric conventions, whatever locale the process runs in: stored, file and wire
// numbers always have "." as their decimal point.
class CNumericLocale {
public:
    CNumericLocale() : m_handle(newlocale(LC_NUMERIC_MASK, "C", locale_t{})) {}
    ~CNumericLocale() {
        if (m_handle != locale_t{})
            freelocale(m_handle);
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

    double parse(const char* text) const {
        // newlocale() can fail and leave the handle empty; reading is refused then, rather than
        // done with an invalid locale.
        if (m_handle == locale_t{})
            throw TmError(ErrorNumber::InvalidArgument,
                          QStringLiteral("The C locale is not available to read numbers"));
        return strtod_l(text, nullptr, m_handle);
    }

private:
    locale_t m_handle;
};

double parsePrefix(const QString& s, qsizetype length) {
    static const CNumericLocale cLocale;
    QString text = s.left(length);
    // strtod_l knows no D exponent, so "1D3" is handed over as "1e3".
    text.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    const QByteArray bytes = text.toLatin1();
    return cLocale.parse(bytes.constData());
}

// Number texts are read with a dot for the decimals, whatever the locale writes.
void withDotDecimal(QString& s) {
    // Where the locale writes a comma, "3,5" becomes "3.5"; a text that already has a dot is still
    // read as well.
    const QChar decimal = QLocale().decimalPoint().at(0);
    if (decimal != QLatin1Char('.'))
        s.replace(decimal, QLatin1Char('.'));
}

} // namespace

double Val(const QString& text) {
    QString s;
    s.reserve(text.size());
    // Blanks go before anything is read, so "1 2 3" gives 123 and "& H F F" gives 255.
    for (const QChar c : text)
        if (!isSkippedSpace(c))
            s.append(c);
    if (s.size() >= 2 && s[0] == QLatin1Char('&')) {
        const QChar kind = s[1].toUpper();
        if (kind == QLatin1Char('H'))
            return radixValue(s.mid(2), 16);
        if (kind == QLatin1Char('O'))
            return radixValue(s.mid(2), 8);
        return 0;
    }
    const qsizetype length = numberPrefix(s);
    return length == 0 ? 0.0 : parsePrefix(s, length);
}

double RoundHalfEven(double value) {
    return std::nearbyint(value); // the default rounding mode rounds halves to even
}

int16_t ToInt16(double value) {
    const double r = RoundHalfEven(value);
    // Tested after rounding, so 32767.5 overflows while -32768.5 becomes -32768 and fits. The
    // condition is written as a negation because NaN fails every comparison and so raises the
    // error too.
    if (!(r >= -32768.0 && r <= 32767.0))
        throw TmError(ErrorNumber::Overflow, QStringLiteral("Overflow"));
    return static_cast<int16_t>(r);
}

int32_t ToInt32(double value) {
    const double r = RoundHalfEven(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw TmError(ErrorNumber::Overflow, QStringLiteral("Overflow"));
    return static_cast<int32_t>(r);
}

bool IsNumeric(const QString& text) {
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    if (s.size() >= 2 && s[0] == QLatin1Char('&')) {
        const QChar kind = s[1].toUpper();
        if (kind != QLatin1Char('H') && kind != QLatin1Char('O'))
            return false;
        const QString digits = s.mid(2);
        // A bare "&H" is refused here, although Val() gives 0 for it.
        if (digits.isEmpty())
            return false;
        for (const QChar c : digits) {
            const bool ok = kind == QLatin1Char('H')
                                ? QStringLiteral("0123456789abcdefABCDEF").contains(c)
                                : (c >= QLatin1Char('0') && c <= QLatin1Char('7'));
            if (!ok)
                return false;
        }
        return true;
    }
    withDotDecimal(s);
    // Only the outer blanks were trimmed, so "1 2" is not numeric: its prefix has length 1 and the
    // text length 3. Val() reads 12 from the same text.
    return numberPrefix(s) == s.size();
}

double NumberFromText(const QString& text) {
    if (!IsNumeric(text))
        throw TmError(ErrorNumber::TypeMismatch, QStringLiteral("Type mismatch"));
    // IsNumeric() has accepted the text by now, so Val() reads all of the digits after the prefix,
    // and parsePrefix() can take the full length.
    QString s = text.trimmed();
    if (s.startsWith(QLatin1Char('&')))
        return Val(s);
    withDotDecimal(s);
    return parsePrefix(s, s.size());
}

QString BoolText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool BooleanFromText(const QString& text) {
    const QString s = text.trimmed();
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Any number but 0 is true, "-1" and "0.5" included; the error for other texts comes from
    // NumberFromText().
    return NumberFromText(s) != 0;
}

QString TrimSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    // A text of spaces only ends with first equal to last, which gives an empty text.
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

double DateSerialOf(const QDate& date) {
    // Whole days, negative before the epoch: 1900-01-01 gives 2 and 1899-12-29 gives -1.
    return static_cast<double>(kEpoch.daysTo(date));
}

double ToDateSerial(const QDateTime& when) {
    const double days = DateSerialOf(when.date());
    // A day has 86400000 milliseconds, so 06:00 (21600000) gives 0.25.
    const double fraction = when.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction counts away from zero: -1.25 is 1899-12-29 06:00.
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime FromDateSerial(double serial) {
    // Checked before any conversion: a damaged value (1e300, NaN, infinity) has no whole
    // number of days at all.
    if (!(serial > kFirstDateSerial - 1 && serial < kLastDateSerial + 1))
        return {};
    // Cutting towards zero undoes ToDateSerial() before the epoch: -1.25 splits into day -1 and
    // 0.25, which is 06:00.
    const double whole = std::trunc(serial);
    const double fraction = std::fabs(serial - whole);
    qint64 msecs = std::llround(fraction * 86400000.0);
    qint64 days = static_cast<qint64>(whole);
    if (msecs >= 86400000) {
        msecs -= 86400000;
        days += serial < 0 ? -1 : 1;
    }
    // The first check leaves room for the time of day on the outermost dates, and rounding the
    // milliseconds can carry the day past the last one, so the whole days are checked again.
    if (days < kFirstDateSerial || days > kLastDateSerial)
        return {};
    return QDateTime(kEpoch.addDays(days),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

} // namespace tally
