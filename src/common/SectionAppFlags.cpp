#include "common/SectionAppFlags.h"

namespace tally {

namespace {

class NoSectionTable final : public SectionAppFlags {
public:
    bool showInApp(int) const override { return false; }
};

SectionAppFlags* installedFlags = nullptr;

} // namespace

SectionAppFlags& SectionAppFlags::current() {
    static NoSectionTable none;
    return installedFlags ? *installedFlags : none;
}

void SectionAppFlags::install(SectionAppFlags* flags) {
    installedFlags = flags;
}

} // namespace tally
