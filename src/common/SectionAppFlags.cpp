/*
 * Gives callers a section table that hides every section while no other table is installed.
 */
#include "common/SectionAppFlags.h"

namespace tally {

namespace {

class NoSectionTable final : public SectionAppFlags {
public:
    bool showInApp(int) const override { return false; }
};

} // namespace

SectionAppFlags& SectionAppFlags::fallback() {
    static NoSectionTable none;
    return none;
}

} // namespace tally
