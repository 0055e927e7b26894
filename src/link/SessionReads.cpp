/*
 * Reads the sections of a session database for the link and checks which fields its tables have.
 * ForEachSessionSection makes the one walk over the sections and hands each numbered row to a
 * callback; ReadSections passes a callback that gathers them into a map.
 */
#include "link/SessionReads.h"

#include "database/DatabaseUtilities.h"
#include "link/WireEncodings.h"

namespace tally {

void ForEachSessionSection(
    db::Database& session,
    const std::function<void(const db::Recordset& row, const NumberedSection& section)>& visit) {
    // The numbering lives for one walk, so each call starts afresh, and the ID order of the query
    // decides which section is numbered first.
    SectionLinkNumbers numbers;
    db::Recordset rows = session.openForwardOnly(QStringLiteral(
        R"(SELECT "Section".*, "Session"."GUID" AS "SessionGUID",
                  "Session"."ShowInApp" AS "SessionShowInApp"
           FROM "Section" INNER JOIN "Session" ON "Section"."Session"="Session"."ID"
           ORDER BY "Section"."ID")"));
    for (; !rows.eof(); rows.moveNext()) {
        NumberedSection section;
        section.id = rows["ID"].toInt16();
        section.letter = UpperCaseSectionLetters(rows["Letter"].toText());
        section.number = numbers.take(section.id, section.letter);
        visit(rows, section);
    }
}

std::map<int, SectionInfo> ReadSections(db::Database& session) {
    std::map<int, SectionInfo> sections;
    ForEachSessionSection(session, [&sections](const db::Recordset& row,
                                               const NumberedSection& numbered) {
        SectionInfo& section = sections[numbered.id];
        section.letter = numbered.letter;
        section.sectionCode = numbered.number.code;
        section.codeHolder = numbered.number.holder;
        section.missingPair = row["MissingPair"].toInt16();
    });
    return sections;
}

bool HasFields(db::Database& session, const QString& table, const QStringList& fields) {
    const std::optional<db::TableDef> def = session.findTableDef(table);
    // A missing table gives false before any field is looked up.
    return def && std::all_of(fields.begin(), fields.end(),
                              [&def](const QString& field) { return FieldExists(*def, field); });
}

} // namespace tally
