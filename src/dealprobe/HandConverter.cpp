/*
 * Translates a holding between card letters and rank bits through two maps that the constructor
 * fills. Text is checked before it is converted, and the two-character "10" is cut out so that the
 * rest can be looked up one character at a time. The maps are not mirror images: several spellings
 * lead to one bit, but a bit leads back to one letter, so "10" and "H" return as "T" and "K".
 */
#include "dealprobe/HandConverter.h"

namespace tally {

namespace {
const QString kTen = QStringLiteral("10");
} // namespace

HandConverter::HandConverter() {
    const QString letters = QStringLiteral("23456789TJQKA");
    for (int bit = 2; bit <= 14; ++bit) {
        const QString letter = letters.mid(bit - 2, 1);
        const auto value = static_cast<int16_t>(1 << bit);
        m_cardToBin[letter] = value;
        m_binToCard[value] = letter;
    }
    m_cardToBin[kTen] = 1 << 10;
    m_cardToBin[QStringLiteral("B")] = 1 << 11;
    m_cardToBin[QStringLiteral("V")] = 1 << 12;
    m_cardToBin[QStringLiteral("H")] = 1 << 13;
}

// Cuts out the first "10" only: "A102" gives "A2" with hasTen set. A stray 1 or 0 stays in and
// fails the lookup.
QString HandConverter::cardsBesideTen(const QString& cards, bool* hasTen) {
    const qsizetype ten = cards.indexOf(kTen);
    *hasTen = ten >= 0;
    return *hasTen ? cards.left(ten) + cards.mid(ten + 2) : cards;
}

bool HandConverter::IsValidCardInput(QString& cards, QString* wrongCard) const {
    QChar duplicate;
    // Has to precede the lookup: the text is put into upper case here, and the map's letters are
    // capitals.
    if (m_util.HasDuplicates(cards, &duplicate, false)) {
        if (wrongCard)
            *wrongCard = duplicate;
        return false;
    }
    bool hasTen = false;
    for (const QChar card : cardsBesideTen(cards, &hasTen)) {
        if (!m_cardToBin.contains(QString(card))) {
            if (wrongCard)
                *wrongCard = card;
            return false;
        }
    }
    return true;
}

bool HandConverter::IsValidBinaryInput(int16_t cards) {
    return (cards & 0x3) == 0;
}

int16_t HandConverter::ConvertCards(QString& cards) const {
    // 0 is also the mask of a void, so a caller that must tell the two apart asks
    // IsValidCardInput.
    if (!IsValidCardInput(cards))
        return 0;
    bool hasTen = false;
    int mask = 0;
    for (const QChar card : cardsBesideTen(cards, &hasTen))
        mask |= m_cardToBin.at(QString(card));
    // The loop never saw the ten, so its bit is added here: "A102" gives 0x4004, then 0x4404.
    if (hasTen) {
        const auto ten = m_cardToBin.find(kTen);
        if (ten == m_cardToBin.end())
            return 0;
        mask |= ten->second;
    }
    return static_cast<int16_t>(mask);
}

QString HandConverter::ConvertBinary(int16_t binary) const {
    if (!IsValidBinaryInput(binary))
        return {};
    QString cards;
    for (int bit = 14; bit >= 2; --bit) {
        if (!(binary & (1 << bit)))
            continue;
        const auto letter = m_binToCard.find(static_cast<int16_t>(1 << bit));
        // Reached only with a map set from outside, as the constructor fills bits 2 to 14.
        if (letter == m_binToCard.end())
            return {};
        cards += letter->second;
    }
    return cards;
}

} // namespace tally
