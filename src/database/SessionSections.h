#pragma once

#include "platform/Installable.h"

#include <QString>
#include <cstdint>

namespace tally {

// What the session database's code needs of the section table, which the session provisioning
// owns and installs here at program start: each section's letters and scoring group, and
// whether its movement has one winner.
class SessionSections : public Installable<SessionSections> {
public:
    virtual ~SessionSections() = default;

    // Section numbers 1 to 78; any other raises the subscript error (9).
    virtual QString letterOf(int section) const = 0;
    virtual int16_t groupOf(int section) const = 0;
    // Reads the open session database; its errors reach the caller.
    virtual bool isOneWinnerSection(int16_t section) const = 0;

    // Used while no section table is installed: every call raises "object not set" (91).
    static SessionSections& fallback();
};

} // namespace tally
