/*
 * Looks a seat letter up in one small table and returns its number or its name from the texts
 * table. The match is exact: a lower-case letter finds nothing.
 */
#include "session/intake/SeatLetters.h"

#include "common/Texts.h"

#include <array>

namespace tally {

namespace {

struct Seat {
    const char* letter;
    uint8_t number;
    int16_t nameText;
};

// Numbered clockwise; the names' text ids run North, South, East, West.
constexpr std::array<Seat, 4> Seats{{{"N", 0, 407}, {"E", 1, 409}, {"S", 2, 408}, {"W", 3, 410}}};

const Seat* findSeat(const QString& letter) {
    for (const Seat& seat : Seats)
        if (letter == QLatin1String(seat.letter))
            return &seat;
    return nullptr;
}

} // namespace

uint8_t DirectionToNumber(const QString& seat) {
    const Seat* found = findSeat(seat);
    // An unknown letter gives 0, the same number as N.
    return found ? found->number : 0;
}

QString GetDirectionName(const QString& seat) {
    const Seat* found = findSeat(seat);
    // An unknown letter gives an empty name.
    return found ? GetText(found->nameText) : QString();
}

} // namespace tally
