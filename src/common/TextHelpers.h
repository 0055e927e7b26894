#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace tally {

// Replaces every occurrence of `search` in `text`; an inserted replacement is never searched
// again. `count` receives the number of replacements. An empty search text changes nothing.
QString ReplaceAll(const QString& text, const QString& search, const QString& replacement,
                   int& count);
QString ReplaceAll(const QString& text, const QString& search, const QString& replacement);

QString CommaToPoint(const QString& text);
QString EscapeQuotes(const QString& text);

// Returns the text before the first delimiter and leaves the rest in `source`; without a
// delimiter returns the empty text and leaves `source` as it is.
QString SplitOffToken(QString& source, QChar delimiter);

QString RemoveAccelerator(const QString& caption);

// Cuts to `width` characters, then pads with spaces: alignment 0 on the right, 1 on the left;
// any other alignment gives the empty text. A negative width raises the invalid-argument error.
QString PadText(const QString& text, int width, int alignment);

QString ByteToBinaryString(uint8_t value);
uint8_t BinaryStringToByte(const QString& text);

int BcdToNumber(uint8_t value);
// Tens digit, ".", units digit: 0x23 gives "2.3", 0x05 gives "0.5".
QString FormatBcdVersion(uint8_t value);

template <typename T> T MaxOf(const T& a, const T& b) {
    return a > b ? a : b;
}

template <typename T> bool IsArrayEmpty(const std::vector<T>& array) {
    return array.empty();
}

// The program's version: "3.7", or with the revision "3.7.6".
QString GetAppVersion(bool withRevision);

QString TrimAtNull(const QString& text);

// The lines of a text file's content: a line ends at CR LF, a lone CR or a lone LF, and a last
// line without its end counts when it holds anything.
QStringList SplitLines(const QString& text);

} // namespace tally
