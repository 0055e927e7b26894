/*
 * Adding and looking up both go through keyOf, which asks the current SessionSections for the
 * group each time, so a stored key matches only while the section's group stays the same.
 */
#include "database/UpdatedBoards.h"

#include "database/SessionSections.h"

namespace tally {

void cUpdatedBoards::AddBoardNumber(int16_t intSection, int16_t intBoard) {
    m_boards.insert(keyOf(intSection, intBoard));
}

bool cUpdatedBoards::BoardNumberExists(int16_t intSection, int16_t intBoard) const {
    return m_boards.contains(keyOf(intSection, intBoard));
}

void cUpdatedBoards::EraseAllBoardNumbers() {
    m_boards.clear();
}

QString cUpdatedBoards::keyOf(int16_t section, int16_t board) {
    return QString::number(SessionSections::current().groupOf(section)) + u'-' +
           QString::number(board);
}

} // namespace tally
