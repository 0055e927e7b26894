/*
 * Stateless helpers that replace, split and pad text and convert bytes to and from binary and BCD
 * digits. They return new text and leave their input alone, except that SplitOffToken shortens its
 * source. Calling it repeatedly walks through a delimited list, but a last token is returned only
 * when a delimiter follows it, so a caller appends one first, as LocalizeControls does.
 */
#include "common/TextHelpers.h"

#include "platform/Error.h"

namespace tally {

QString ReplaceAll(const QString& text, const QString& search, const QString& replacement,
                   int& count) {
    count = 0;
    // An empty search text is found at every position, so the loop below would never end.
    if (search.isEmpty())
        return text;
    QString work = text;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = work.indexOf(search, from, Qt::CaseSensitive);
        if (at < 0)
            return work;
        work.replace(at, search.size(), replacement);
        // Continues behind the inserted text: replacing "a" with "aa" in "aba" gives "aabaa" and a
        // count of 2, where searching from `at` again would never finish.
        from = at + replacement.size();
        ++count;
    }
}

QString ReplaceAll(const QString& text, const QString& search, const QString& replacement) {
    int count = 0;
    return ReplaceAll(text, search, replacement, count);
}

QString CommaToPoint(const QString& text) {
    return QString(text).replace(QLatin1Char(','), QLatin1Char('.'));
}

QString EscapeQuotes(const QString& text) {
    return QString(text).replace(QStringLiteral("'"), QStringLiteral("''"));
}

QString SplitOffToken(QString& source, QChar delimiter) {
    const qsizetype at = source.indexOf(delimiter);
    if (at < 0)
        return {};
    const QString token = source.left(at);
    // The delimiter itself is dropped: "a;b" returns "a" and leaves "b". An empty result can also
    // be an empty token, as in ";b"; only then has `source` changed.
    source = source.mid(at + 1);
    return token;
}

QString RemoveAccelerator(const QString& caption) {
    const qsizetype at = caption.indexOf(QLatin1Char('&'));
    if (at < 0)
        return caption;
    // Only the first "&" goes: "&Save" gives "Save" and "A && B" gives "A & B".
    return caption.left(at) + caption.mid(at + 1);
}

QString PadText(const QString& text, int width, int alignment) {
    if (width < 0)
        throw TmError(ErrorNumber::InvalidArgument,
                      QStringLiteral("Invalid procedure call or argument"),
                      QStringLiteral("PadText"));
    // Cut first, because the justifying calls below pad but do not shorten a longer text.
    const QString cut = text.left(width);
    if (alignment == 0)
        return cut.leftJustified(width, QLatin1Char(' '));
    if (alignment == 1)
        return cut.rightJustified(width, QLatin1Char(' '));
    return {};
}

QString ByteToBinaryString(uint8_t value) {
    QString out;
    // Highest bit first, so 5 gives "00000101".
    for (int bit = 7; bit >= 0; --bit)
        out += (value >> bit) & 1 ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

uint8_t BinaryStringToByte(const QString& text) {
    int value = 0;
    for (int i = 0; i < 8 && i < text.size(); ++i)
        if (text[i] == QLatin1Char('1'))
            value += 128 >> i;
    return static_cast<uint8_t>(value);
}

int BcdToNumber(uint8_t value) {
    // 0x23 gives 2 * 10 + 3 = 23. Half-bytes above 9 are not rejected: 0x1A gives 20.
    return (value >> 4) * 10 + (value & 0x0F);
}

QString FormatBcdVersion(uint8_t value) {
    // Padded to two digits first, so that a single-digit value reads "0.5", not "5.5".
    const QString digits = QString::number(BcdToNumber(value)).rightJustified(2, QLatin1Char('0'));
    return digits.front() + QLatin1Char('.') + digits.back();
}

QString GetAppVersion(bool withRevision) {
    QString version =
        QString::number(TM_VERSION_MAJOR) + QLatin1Char('.') + QString::number(TM_VERSION_MINOR);
    if (withRevision)
        version += QLatin1Char('.') + QString::number(TM_VERSION_PATCH);
    return version;
}

QString TrimAtNull(const QString& text) {
    const qsizetype at = text.indexOf(QChar(0));
    return at < 0 ? text : text.left(at);
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(current);
            current.clear();
            // Skips the LF of a CR LF pair, which would otherwise add an empty line. Two pairs in
            // a row still give one: "a", CR LF, CR LF, "b" becomes "a", "", "b".
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

} // namespace tally
