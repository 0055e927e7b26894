#pragma once

#include "link/SectionLinkNumbers.h"
#include "platform/db/Database.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace tally {

// What the link reads of the session database for itself: the sections with their codes on the
// radio link.

// A section of the file as the link numbers it: its ID, its letters in upper case and what
// SectionLinkNumbers gave it.
struct NumberedSection {
    int id = 0;
    QString letter;
    SectionLinkNumbers::Given number;
};
// Walks the sections of the file that belong to one of its sessions, in ID order, numbering each
// on the radio link as SectionLinkNumbers hands out: the one numbering that the section table and
// the recovery share. A section without a session (the file allows one) is none of the program's
// sections: it is not visited and takes no number from the one that has it. `visit` gets the row
// (the fields of "Section", "SessionGUID" and "SessionShowInApp") with the section as numbered.
void ForEachSessionSection(
    db::Database& session,
    const std::function<void(const db::Recordset& row, const NumberedSection& section)>& visit);

struct SectionInfo {
    QString letter;      // upper case
    int sectionCode = 0; // the section's number on the radio link; 0 for none
    int codeHolder = 0;  // without a number: the section that holds the one its letters give
    int missingPair = 0;
};
// The sections of ForEachSessionSection by their IDs.
std::map<int, SectionInfo> ReadSections(db::Database& session);

// True when the table exists with every one of these fields.
bool HasFields(db::Database& session, const QString& table, const QStringList& fields);

} // namespace tally
