#pragma once

#include <QString>
#include <array>

namespace tally {

// Hands the sections of a session file their numbers on the radio link, section by section in
// the order of their IDs: the number their letters give (SectionNumberFromLetters of the letters
// upper-cased), unless a section handed out before holds it already. The file's sections are
// those of all its sessions, and the base station knows a table by that number alone: "A" and
// "a" of one session, or the "A" of an afternoon and of an evening session, would share their
// tables and results there. So the later one gets no number (0), as letters that give none do,
// and none of its tables can be addressed.
class SectionLinkNumbers {
public:
    struct Given {
        int code = 0;   // the section's link number; 0 for none
        int holder = 0; // without a number: the ID of the section that holds the number its
                        // letters give; 0 when they give none
    };
    // The number of the section with this ID and these letters (upper case, as stored in the
    // section table).
    Given take(int sectionId, const QString& letters);

private:
    std::array<int, 79> m_holders{}; // by link number, the ID of the section that holds it
};

// The refusal of a section without a link number, in the director's language, as a report says
// it: "refused, the letter "'" gives the section no number on the terminals", or, when another
// section holds the number its letters give, "refused, the letter "A" gives the section the
// number on the terminals that section 1 holds".
QString WithoutLinkNumberRefusal(const QString& letters, int holder);

} // namespace tally
