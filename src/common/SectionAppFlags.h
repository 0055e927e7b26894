#pragma once

namespace tally {

// The app flag (`ShowInApp`) of a section's session, as the section table holds it. The
// session provisioning installs its section table here; until then no section is shown.
class SectionAppFlags {
public:
    virtual ~SectionAppFlags() = default;
    // Section numbers 1 to 78; callers have checked the range.
    virtual bool showInApp(int section) const = 0;

    static SectionAppFlags& current();
    // Installs the flags for the whole process; nullptr restores "no section table".
    static void install(SectionAppFlags* flags);
};

} // namespace tally
