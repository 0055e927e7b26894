#pragma once

#include "platform/Installable.h"

namespace tally {

// The app flag (`ShowInApp`) of a section's session, as the section table holds it. The
// session provisioning installs its section table here; until then no section is shown.
class SectionAppFlags : public Installable<SectionAppFlags> {
public:
    virtual ~SectionAppFlags() = default;
    // Section numbers 1 to 78; callers have checked the range.
    virtual bool showInApp(int section) const = 0;

    // Used while no section table is installed: no section is shown in the app.
    static SectionAppFlags& fallback();
};

} // namespace tally
