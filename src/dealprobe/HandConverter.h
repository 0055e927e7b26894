#pragma once

// Converts one holding between the card text of HandRecord ("AKQT2") and the rank-bit mask the
// double-dummy solver takes: bit 2 the two ... bit 10 the ten, 11 the jack, 12 the queen,
// 13 the king, 14 the ace; bits 0, 1 and 15 are never set, a void is 0. On input the ten may
// be "10" or "T", and the Dutch "B", "V" and "H" stand for the jack, queen and king.

#include "common/Util.h"

#include <QString>
#include <cstdint>
#include <map>

namespace tally {

class HandConverter {
public:
    HandConverter();

    // Whether the text is a valid holding: no character twice and every one a card (a void is
    // valid). Turns the caller's text into upper case first. The first offending character goes
    // to `wrongCard`.
    bool IsValidCardInput(QString& cards, QString* wrongCard = nullptr) const;
    // Whether bits 0 and 1 are clear.
    static bool IsValidBinaryInput(int16_t cards);
    // The mask of a valid holding (the caller's text becomes upper case); 0 for an invalid one.
    int16_t ConvertCards(QString& cards) const;
    // The cards of a valid mask from the ace down ("AKQT2"); empty for an invalid one.
    QString ConvertBinary(int16_t binary) const;

    const std::map<QString, int16_t>& CardToBinMapper() const { return m_cardToBin; }
    void setCardToBinMapper(const std::map<QString, int16_t>& map) { m_cardToBin = map; }
    const std::map<int16_t, QString>& BinToCardMapper() const { return m_binToCard; }
    void setBinToCardMapper(const std::map<int16_t, QString>& map) { m_binToCard = map; }

private:
    // The characters to check: all of them, or those around the first "10".
    static QString cardsBesideTen(const QString& cards, bool* hasTen);

    Util m_util;
    std::map<QString, int16_t> m_cardToBin;
    std::map<int16_t, QString> m_binToCard;
};

} // namespace tally
