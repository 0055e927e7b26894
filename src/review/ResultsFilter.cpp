/*
 * Holds the director's four conditions and tells for a single result whether it passes them.
 * Conditions are joined by "and", one with no valid field or operator is ignored, and a value that
 * cannot be read as a 16-bit number rejects the result. One shared filter serves the whole process
 * and goes back to its defaults on a process reset.
 */
#include "review/ResultsFilter.h"

#include "platform/Error.h"
#include "platform/ProcessState.h"
#include "platform/VbHelpers.h"

#include <limits>

namespace tally {

namespace {

void checkIndex(int index) {
    if (index < 0 || index > 4)
        throw TmError(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"),
                      QStringLiteral("cResultsFilter"));
}

// Only operator 5 reads value2, and with value1 above value2 it lets nothing pass.
template <typename T> bool passes(int32_t op, const T& tested, const T& value1, const T& value2) {
    switch (op) {
    case 1:
        return tested == value1;
    case 2:
        return tested != value1;
    case 3:
        return tested <= value1;
    case 4:
        return tested >= value1;
    case 5:
        return value1 <= tested && tested <= value2;
    default:
        return true;
    }
}

} // namespace

std::optional<int16_t> FilterWholeNumber(const QString& text) {
    if (!IsNumeric(text))
        return std::nullopt;
    // A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double rounded = RoundHalfEven(NumberFromText(text));
    // The range is tested before the cast, because converting a double that does not fit is
    // undefined.
    if (rounded < std::numeric_limits<int16_t>::min() ||
        rounded > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return static_cast<int16_t>(rounded);
}

void cResultsFilter::setCondition(int index, const Condition& condition) {
    checkIndex(index);
    m_conditions[index] = condition;
}

const cResultsFilter::Condition& cResultsFilter::condition(int index) const {
    checkIndex(index);
    return m_conditions[index];
}

void cResultsFilter::reset() {
    m_active = false;
    for (int i = 1; i <= 4; ++i)
        m_conditions[i] = {0, 0, QStringLiteral("0"), QStringLiteral("0")};
}

// Does not look at the active flag; that is left to the caller.
bool cResultsFilter::compare(const QString& sectionLetters, int16_t table, int16_t round,
                             int16_t board, int16_t pairNS, int16_t pairEW) const {
    bool outcome = true;
    for (int i = 1; i <= 4; ++i) {
        const Condition& c = m_conditions[i];
        if (c.op < 1 || c.op > 5)
            continue;
        if (c.field == 1) {
            // Character code by character code, case counting, so AA lies between A and B and
            // a lies after Z. The list's rebuild compares the same way (byte by byte in UTF-8,
            // which orders as the character codes do), so both give the same rows.
            outcome &= passes(c.op, sectionLetters.toUtf8(), c.value1.toUtf8(), c.value2.toUtf8());
            continue;
        }
        // The order follows the field codes from 2 on, so field 4, the board, reads numbers[2].
        const int16_t numbers[] = {table, round, board, pairNS, pairEW};
        if (c.field < 2 || c.field > 6)
            continue;
        const std::optional<int16_t> value1 = FilterWholeNumber(c.value1);
        // Without "between" the second box is not read, so an empty one there rejects nothing.
        const std::optional<int16_t> value2 =
            c.op == 5 ? FilterWholeNumber(c.value2) : std::optional<int16_t>(0);
        if (!value1 || !value2) {
            outcome = false; // a value that is no 16-bit number lets nothing pass
            continue;
        }
        outcome &= passes(c.op, numbers[c.field - 2], *value1, *value2);
    }
    return outcome;
}

cResultsFilter& ResultsFilter() {
    static cResultsFilter filter;
    // The static makes the reset handler register once; the handler assigns into the same object,
    // so references handed out stay valid.
    static const bool registered = [] {
        ProcessState::onReset([] { filter = cResultsFilter(); });
        return true;
    }();
    (void)registered;
    return filter;
}

} // namespace tally
