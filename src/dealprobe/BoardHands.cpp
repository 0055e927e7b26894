/*
 * Stores the holdings of a deal cell by cell, as card masks and as text.
 */
#include "dealprobe/BoardHands.h"

#include "platform/Error.h"

namespace tally {

void BoardHands::AddSuit(int player, int denomination, QString& suit) {
    if (player < 0 || player > 3 || denomination < 0 || denomination > 3)
        throw TmError(
            ErrorNumber::SubscriptOutOfRange,
            QStringLiteral("Seat %1 or suit %2 is outside 0 to 3.").arg(player).arg(denomination),
            QStringLiteral("BoardHands.AddSuit"));
    m_binary[player][denomination] = m_converter.ConvertCards(suit);
    // The mask above is overwritten in either case; an invalid text leaves the cell's earlier
    // string.
    if (m_converter.IsValidCardInput(suit))
        m_strings[player][denomination] = suit;
}

} // namespace tally
