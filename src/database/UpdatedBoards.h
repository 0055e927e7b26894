#pragma once

#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>

namespace tally {

// The boards that got a new or changed result since the set was last emptied, remembered per
// scoring group (a change at one table marks the board for every section of its group), so
// that later work can be limited to them.
class cUpdatedBoards {
public:
    // Section numbers 1 to 78: any other raises the subscript error (9) and adds nothing.
    void AddBoardNumber(int16_t intSection, int16_t intBoard);
    bool BoardNumberExists(int16_t intSection, int16_t intBoard) const;
    void EraseAllBoardNumbers();
    // Adds every board of `other`.
    void Merge(const cUpdatedBoards& other) { m_boards.unite(other.m_boards); }

private:
    // "<group>-<board>": board 12 of a section in group 1 is "1-12".
    static QString keyOf(int16_t section, int16_t board);

    QSet<QString> m_boards;
};

} // namespace tally
