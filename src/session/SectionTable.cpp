#include "session/SectionTable.h"

#include "database/SessionHandle.h"
#include "link/WireEncodings.h"
#include "platform/Error.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"

namespace tally {

namespace {

void checkIndex(int index) {
    if (index < 1 || index > SectionTableEntries::Size)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range: section %1").arg(index));
}

const db::Value& present(const db::Value& value, const char* field) {
    if (value.isNull())
        throw TmError(ErrorNumber::InvalidUseOfNull,
                      QStringLiteral("Invalid use of Null: %1").arg(QLatin1String(field)));
    return value;
}

} // namespace

SectionEntry& SectionTableEntries::operator[](int index) {
    checkIndex(index);
    return m_entries[size_t(index - 1)];
}

const SectionEntry& SectionTableEntries::operator[](int index) const {
    checkIndex(index);
    return m_entries[size_t(index - 1)];
}

void SectionTableEntries::clear() {
    m_entries.fill({});
}

void LoadSectionTable() {
    Live.SectionTable.clear();
    db::Recordset rows = Session.SessionDatabase.openForwardOnly(QStringLiteral(
        R"(SELECT "Section"."ID", "Section"."Letter", "Section"."ScoringType", "Session"."GUID",
                  "Session"."ShowInApp"
           FROM "Section" INNER JOIN "Session" ON "Section"."Session"="Session"."ID"
           ORDER BY "Section"."ID")"));
    // The first row is read without looking: a session without sections is an error.
    do {
        const int16_t id = rows[0].toInt16();
        SectionEntry& entry = Live.SectionTable[id];
        entry.Letter = present(rows[1], "Letter").toText().toUpper();
        entry.SectionCode = int16_t(SectionNumberFromLetters(entry.Letter));
        entry.GUID = present(rows[3], "GUID").toText();
        entry.ShowInApp = present(rows[4], "ShowInApp").toBool();
        entry.Winners = IsOneWinnerSection(id) ? 1 : 2;
        entry.Group = GetGroupOfSection(id);
        entry.ScoringType = present(rows[2], "ScoringType").toInt16();
        rows.moveNext();
    } while (!rows.eof());
}

int16_t GetGroupOfSection(int16_t section) {
    db::Recordset groups = Session.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "Group" FROM "Tables" WHERE "Section"=?
                          GROUP BY "Section", "Group" ORDER BY "Group")"),
        {section});
    return groups[0].toInt16();
}

} // namespace tally
