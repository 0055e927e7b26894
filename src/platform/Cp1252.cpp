#include "platform/Cp1252.h"

#include <array>

namespace tally {

namespace {
// 0x80..0x9F; 0 marks the five positions the code page leaves undefined (kept as C1 controls).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t decode(unsigned char b) {
    if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0)
        return kHigh[b - 0x80];
    return b;
}

// '?', the code page's substitute, for a character it cannot hold.
char encode(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    for (size_t k = 0; k < kHigh.size(); ++k) {
        if (kHigh[k] == u || (kHigh[k] == 0 && u == 0x80 + k))
            return static_cast<char>(0x80 + k);
    }
    return '?';
}
} // namespace

QString FromCp1252(const char* data, qsizetype size) {
    QString out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = QChar(decode(static_cast<unsigned char>(data[i])));
    return out;
}

QString FromCp1252(const QByteArray& bytes) {
    return FromCp1252(bytes.constData(), bytes.size());
}

QByteArray ToCp1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The two halves of a character beyond the first 65,536 get one substitute together.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append('?');
            ++i;
            continue;
        }
        out.append(encode(text[i].unicode()));
    }
    return out;
}

bool FitsCp1252(const QString& text) {
    return FromCp1252(ToCp1252(text)) == text;
}

} // namespace tally
