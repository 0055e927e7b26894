#include "link/SessionReads.h"

#include "database/DatabaseUtilities.h"
#include "link/SectionLinkNumbers.h"
#include "link/WireEncodings.h"

namespace tally {

std::map<int, SectionInfo> ReadSections(db::Database& session) {
    std::map<int, SectionInfo> sections;
    SectionLinkNumbers numbers;
    db::Recordset rows = session.openForwardOnly(
        QStringLiteral(R"(SELECT "ID", "Letter", "MissingPair" FROM "Section" ORDER BY "ID")"));
    for (; !rows.eof(); rows.moveNext()) {
        const int id = rows["ID"].toInt16();
        SectionInfo& section = sections[id];
        section.letter = UpperCaseSectionLetters(rows["Letter"].toText());
        const SectionLinkNumbers::Given number = numbers.take(id, section.letter);
        section.sectionCode = number.code;
        section.codeHolder = number.holder;
        section.missingPair = rows["MissingPair"].toInt16();
    }
    return sections;
}

bool HasFields(db::Database& session, const QString& table, const QStringList& fields) {
    const std::optional<db::TableDef> def = session.findTableDef(table);
    return def && std::all_of(fields.begin(), fields.end(),
                              [&def](const QString& field) { return FieldExists(*def, field); });
}

} // namespace tally
