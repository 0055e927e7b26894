#pragma once

// The director's filter of the received-results list, as the live intake compares each new
// result with it.

#include "session/IntakeViews.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace tally {

class cResultsFilter final : public ResultsListFilter {
public:
    // Field codes: 0 none, 1 section letter, 2 table, 3 round, 4 board, 5 pair NS, 6 pair EW.
    // Operator codes: 0 none, 1 =, 2 <>, 3 <=, 4 >=, 5 between (both ends included).
    struct Condition {
        int32_t field = 0;
        int32_t op = 0;
        QString value1;
        QString value2;
    };

    bool active() const override { return m_active; }
    void setActive(bool active) { m_active = active; }
    // Condition 1 to 4 (0 is kept but never read); any other index raises the subscript error.
    void setCondition(int index, const Condition& condition);
    const Condition& condition(int index) const;
    // Inactive, every condition cleared.
    void reset();

    bool compare(const QString& sectionLetters, int16_t table, int16_t round, int16_t board,
                 int16_t pairNS, int16_t pairEW) const override;

private:
    bool m_active = false;
    std::array<Condition, 5> m_conditions;
};

// The value of a whole-number filter box: rounded half to even, empty when it is no number or
// leaves the 16-bit range (such a condition lets nothing pass).
std::optional<int16_t> FilterWholeNumber(const QString& text);

// The process-wide filter, made on first use.
cResultsFilter& ResultsFilter();

} // namespace tally
