/*
 * Finds a table's play entry by section and table number, making all entries at once on first use,
 * so references stay valid until the next clear.
 */
#include "session/TablePlayState.h"

#include "platform/Error.h"

#include <QString>

namespace tally {

TablePlayEntry& TablePlayStates::operator()(SectionId section, int table) {
    if (section.value < 1 || section.value > Sections || table < 1 || table > Tables)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range: no play state for section %1, "
                                     "table %2")
                          .arg(section.value)
                          .arg(table));
    if (m_entries.empty())
        m_entries.resize(size_t(Sections) * size_t(Tables));
    // Section 2, table 1 gives 1 * 4095 + 0 = 4095.
    return m_entries[size_t(section.value - 1) * size_t(Tables) + size_t(table - 1)];
}

} // namespace tally
