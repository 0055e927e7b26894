#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>
#include <map>

namespace tally {

// What the link reads of the session database for itself: the sections with their codes on the
// radio link.

struct SectionInfo {
    QString letter;      // upper case
    int sectionCode = 0; // the section's number on the radio link; 0 for none
    int codeHolder = 0;  // without a number: the section that holds the one its letters give
    int missingPair = 0;
};
// Every row of `Section` by its ID, numbered on the link as SectionLinkNumbers hands out.
std::map<int, SectionInfo> ReadSections(db::Database& session);

// True when the table exists with every one of these fields.
bool HasFields(db::Database& session, const QString& table, const QStringList& fields);

} // namespace tally
