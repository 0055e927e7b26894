#pragma once

// The sixteen holdings of one deal in both forms, indexed by seat (North 0, East 1, South 2,
// West 3) and suit (spades 0, hearts 1, diamonds 2, clubs 3). A reused object keeps every cell
// until it is written again.

#include "dealprobe/HandConverter.h"

#include <QString>
#include <array>
#include <cstdint>

namespace tally {

using BinaryHandArray = std::array<std::array<int16_t, 4>, 4>;
using StringHandArray = std::array<std::array<QString, 4>, 4>;

class BoardHands {
public:
    // Stores one holding: its mask (0 when the text is no valid holding) and, when valid, its
    // upper-case text. The caller's text becomes upper case. An index outside 0 to 3 raises
    // error 9.
    void AddSuit(int player, int denomination, QString& suit);

    BinaryHandArray BinaryHands() const { return m_binary; }
    void setBinaryHands(const BinaryHandArray& hands) { m_binary = hands; }
    StringHandArray StringHands() const { return m_strings; }
    void setStringHands(const StringHandArray& hands) { m_strings = hands; }

private:
    HandConverter m_converter;
    BinaryHandArray m_binary{};
    StringHandArray m_strings{};
};

} // namespace tally
