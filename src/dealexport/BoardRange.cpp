/*
 * Finds a section's board range in RoundData, compares it board by board with HandRecord, and
 * builds the file name for a section's export. CheckBoardContinuity takes its sections from
 * HandRecord, so a section without a single deal there is not looked at. It appends to the
 * caller's list without emptying it first.
 */
#include "dealexport/BoardRange.h"

#include "platform/Error.h"

namespace tally {

QString BoardKey::key() const {
    return QStringLiteral("S%1B%2").arg(section).arg(board);
}

BoardRange SectionBoardRange(db::Database& database, int16_t section) {
    db::Recordset range = database.openForwardOnly(
        QStringLiteral(R"(SELECT MIN("LowBoard") AS "Lowest", MAX("HighBoard") AS "Highest" )"
                       R"(FROM "RoundData" WHERE "Section" = ? AND "LowBoard" > 0 )"
                       R"(AND "HighBoard" > 0)"),
        {section});
    // MIN and MAX over no matching rounds still return one row, holding nulls, so the nulls and
    // not eof tell that there is no range.
    if (range[QStringLiteral("Lowest")].isNull() || range[QStringLiteral("Highest")].isNull())
        throw TmError(ErrorNumber::InvalidUseOfNull,
                      QStringLiteral("Section %1 has no round with boards above 0 in RoundData.")
                          .arg(section));
    return {range[QStringLiteral("Lowest")].toInt16(), range[QStringLiteral("Highest")].toInt16()};
}

void AddBoardKey(BoardKeys& keys, int16_t section, int16_t board, bool present) {
    keys.push_back({section, board, present});
}

bool CheckBoardContinuity(db::Database& database, BoardKeys& keys) {
    bool continuous = true;
    db::Recordset sections = database.openForwardOnly(
        QStringLiteral(R"(SELECT DISTINCT "Section" FROM "HandRecord" ORDER BY "Section")"));
    for (; !sections.eof(); sections.moveNext()) {
        const int16_t section = sections[QStringLiteral("Section")].toInt16();
        const BoardRange range = SectionBoardRange(database, section);
        for (int board = range.lowest; board <= range.highest; ++board) {
            const bool present =
                database
                    .lookup(QStringLiteral(R"(SELECT COUNT(*) FROM "HandRecord" )"
                                           R"(WHERE "Section" = ? AND "Board" = ?)"),
                            {section, board})
                    .toInt32() > 0;
            // The loop goes on after a missing board, because the list must hold the whole range
            // with its gaps marked.
            continuous = continuous && present;
            AddBoardKey(keys, section, int16_t(board), present);
        }
    }
    return continuous;
}

QString MakeSectionFileName(const QString& fileName, const QString& letter, bool severalSections) {
    if (!severalSections)
        return fileName;
    // The extension is that of the file-name part: a dot in a folder name is not one.
    const qsizetype nameStart = fileName.lastIndexOf(u'/') + 1;
    // In "v1.2/deals" the last dot (2) lies before the name (5), so the section goes at the end;
    // "out/a.pbn" with letter "B" becomes "out/a - Section B.pbn".
    qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= nameStart) // no dot in the name, or a hidden file's leading dot
        dot = fileName.size();
    return fileName.left(dot) + QStringLiteral(" - Section ") + letter.trimmed() +
           fileName.mid(dot);
}

} // namespace tally
