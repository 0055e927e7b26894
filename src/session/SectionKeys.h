#pragma once

#include <cstdint>

namespace tally {

// A section is named two ways that must never be mixed up: by its ID in the session database
// (Section.ID, the index of its entry in the section table, what every database row holds) and
// by its number on the radio link (SectionEntry::SectionCode, derived from its letters, what
// every command and record carries). The two are distinct types so that a signature says which
// one it takes; GetSectionIndex turns a link number into an ID.
template <typename Tag> struct SectionNumber {
    int16_t value = 0;

    constexpr SectionNumber() = default;
    constexpr explicit SectionNumber(int16_t number) : value(number) {}

    bool operator==(const SectionNumber&) const = default;
    auto operator<=>(const SectionNumber&) const = default;
};

// Section.ID, 1 to 78; 0 names no section.
using SectionId = SectionNumber<struct SectionIdTag>;
// The section's number on the radio link, 1 to 78; 0 names no section.
using SectionCode = SectionNumber<struct SectionCodeTag>;

} // namespace tally
