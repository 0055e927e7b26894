#pragma once

// The program's picture of the sections of the open session database, rebuilt whole when the
// database is opened (and when a session's app flag changes, and before the scoring program's
// table-update requests are handled).

#include "session/SectionKeys.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace tally {

class SectionLetterSource;

struct SectionEntry {
    QString Letter;          // Section.Letter with a to z in upper case, blanks kept
    int16_t SectionCode = 0; // the section's number on the radio link; 0 for none
    QString GUID;            // OpenSession.GUID of the section's session
    bool ShowInApp = false;  // OpenSession.ShowInApp
    int16_t Winners = 0;     // 1 one-winner, 2 two-winner movement
    int16_t Group = 0;       // the lowest Tables.Group of the section
    int16_t ScoringType = 0; // Section.ScoringType
};

// The 78 entries, indexed 1 to 78 by Section.ID; an entry without a section holds empty texts,
// zeros and false. Any other index raises the subscript error (9).
class SectionTableEntries {
public:
    static constexpr int Size = 78;

    SectionEntry& operator[](int index);
    const SectionEntry& operator[](int index) const;
    SectionEntry& operator[](SectionId section) { return (*this)[section.value]; }
    const SectionEntry& operator[](SectionId section) const { return (*this)[section.value]; }
    void clear();

private:
    std::array<SectionEntry, Size> m_entries;
};

// Rebuilds RunningSession.SectionTable from the sections that belong to an existing session, in
// section order. Errors reach the caller: no such section at all (3021), a section number beyond 1
// to 78 (9), a section without tables (3021), an empty letter, GUID, app flag or scoring type (94).
// The link numbers are handed out as SectionLinkNumbers tells: letters that give no link number
// from 1 to 78 ("'", "%s", "ABCD"), and letters whose number a section of a lower ID holds
// already ("a" after "A", or "A" of a second session of the file), get the code 0: such a
// section stays in the table, but none of its tables can be loaded into the base station.
void LoadSectionTable();
// The section table behind the narrow views that lower layers take of it: SessionSections and
// SectionAppFlags answer from it once installed, at program start.
void InstallSectionTableViews();
// The letters of the section table's entries, for the pager list.
const SectionLetterSource& SectionTableLetters();
// The sections of the table without a link number, in ID order.
std::vector<SectionId> SectionsWithoutLinkNumber();
// The section that holds the link number that the letters of this section, which has none,
// give; 0 when the section has a number or its letters give none.
SectionId LinkNumberHolder(SectionId section);
// Tells the director, in one box that nothing waits for and one error-log line a section, of
// every section without a link number, naming it, its letters and the section that holds their
// number. Nothing when there is none.
void ReportSectionsWithoutLinkNumber();
// The lowest Tables.Group of the section's tables; 3021 when it has none.
int16_t GetGroupOfSection(int16_t section);
// The lowest section that has a table in the group; 3021 when no table has it.
SectionId GetSectionOfGroup(int16_t group);

// The section whose link number is the code: the lowest entry of SectionTable with that
// SectionCode. 0 when none has it, and always for code 0, which names no section (an entry
// without a section, or with letters that give no code, holds code 0 too).
SectionId GetSectionIndex(SectionCode code);

// A key of a tables list: the section, "-" and the table number. The main window's list keys
// its items by section ID, the tables window's by link number; the caller says which.
template <typename Section> struct TableKey {
    Section section;
    int16_t table = 0;
    bool operator==(const TableKey&) const = default;
};
// Each part is read leniently: the number it starts with (Val), rounded half to even, 0 when it
// starts with none ("3-" gives table 0). A key without "-" raises the invalid-argument error
// (5), a number beyond the 16-bit range the overflow error (6).
template <typename Section> TableKey<Section> ParseTableKey(const QString& key);
extern template TableKey<SectionId> ParseTableKey<SectionId>(const QString& key);
extern template TableKey<SectionCode> ParseTableKey<SectionCode>(const QString& key);

} // namespace tally
