/*
 * Works out the board, section and pair bounds of the movement from the open session database, and
 * splits table labels into letters and number. Every call queries the database anew and keeps
 * nothing between calls. CountPairs builds on GetPairNumberLimit and relies on the values that it
 * returns for a section without pairs.
 */
#include "review/MatrixQueries.h"

#include "common/Settings.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "platform/VbHelpers.h"
#include "session/RoundBoards.h"

#include <algorithm>

namespace tally {

int16_t GetBoardLimit(bool lowest) {
    QString sql = QStringLiteral(
        R"(SELECT "Tables"."ComputerID", "RoundData".* FROM "RoundData" INNER JOIN "Tables" )"
        R"(ON "RoundData"."Table"="Tables"."Table" AND "RoundData"."Section"="Tables"."Section" )"
        R"(WHERE "RoundData"."LowBoard">0 AND "RoundData"."HighBoard">0)");
    db::Params params;
    // Joined with AND because the query already has its WHERE; the sort order has to come after
    // it.
    sql += ConditionClause(QStringLiteral("AND"),
                           OwnTablesCondition(QStringLiteral(R"("Tables"."ComputerID")")), params);
    sql += lowest ? QStringLiteral(R"( ORDER BY "RoundData"."LowBoard" ASC)")
                  : QStringLiteral(R"( ORDER BY "RoundData"."HighBoard" DESC)");
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(sql, params);
    if (rows.eof())
        return 0;
    // The sort puts the extreme LowBoard or HighBoard in the first row, which gives the starting
    // limit. The loop then goes over all rows, this one included, for custom boards beyond it:
    // with a lowest LowBoard of 5, a list "3,4,7" lowers the limit to 3.
    int16_t limit = rows[lowest ? "LowBoard" : "HighBoard"].toInt16();
    for (; !rows.eof(); rows.moveNext()) {
        const QString list =
            NormaliseBoardList(rows["CustomBoards"].toText(),
                               RoundDataPlace(rows["Section"].toInt16(), rows["Table"].toInt16(),
                                              rows["Round"].toInt16()));
        for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // A part that is not a number converts to 0 and is passed over by the test below.
            const int16_t board = static_cast<int16_t>(part.toInt());
            if (board > 0 && (lowest ? board < limit : board > limit))
                limit = board;
        }
    }
    return limit;
}

int16_t GetMaxSectionID() {
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT Max("ID") AS "MaxOfID" FROM "Section")"));
    // An aggregate without grouping returns one row even from an empty table, so there is no test
    // for the end.
    return rows["MaxOfID"].toInt16();
}

int16_t GetPairNumberLimit(int16_t section, bool lowest) {
    const QString a = lowest ? QStringLiteral("Min") : QStringLiteral("Max");
    QString sql = QStringLiteral(R"(SELECT %1("NSPair") AS "NS", %1("EWPair") AS "EW" )"
                                 R"(FROM "RoundData" WHERE "EWPair">0 AND "NSPair">0)")
                      .arg(a);
    db::Params params;
    if (section != 0) {
        sql += QStringLiteral(R"( AND "Section"=?)");
        params << section;
    }
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(sql, params);
    // Without matching rows both aggregates are null and these starting values are returned.
    int16_t limit = lowest ? 9999 : 0;
    for (const char* field : {"NS", "EW"}) {
        const db::Value value = rows[field];
        if (!value.isNull())
            limit = lowest ? std::min(limit, value.toInt16()) : std::max(limit, value.toInt16());
    }
    return limit;
}

int16_t CountPairs() {
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "ID" FROM "Section" ORDER BY "ID")"));
    int count = 0;
    for (; !rows.eof(); rows.moveNext()) {
        const int16_t section = rows["ID"].toInt16();
        // Gaps count too: pairs 1 to 12 give 12 even if 5 is unused. A section without a movement
        // gives 0 - 9999 + 1 = -9998, which the max turns into 0.
        count +=
            std::max(0, GetPairNumberLimit(section, false) - GetPairNumberLimit(section, true) + 1);
    }
    return ToInt16(count);
}

namespace {
// Zero is left out, so it counts among the letters: "A05" splits into "A0" and 5. Both label
// functions use this test and so cut at the same place.
bool isDigitOneToNine(QChar c) {
    return c >= QLatin1Char('1') && c <= QLatin1Char('9');
}
} // namespace

QString GetLabelLetters(const QString& label) {
    QString letters;
    for (const QChar c : label.left(4)) {
        if (isDigitOneToNine(c))
            break;
        letters += c;
    }
    return letters;
}

int16_t GetLabelNumber(const QString& label) {
    const QString head = label.left(4);
    // The first digit must be among the first four characters, but up to four are read from there:
    // "ABC1234" gives 1234, "ABCD5" gives 0.
    for (int i = 0; i < head.size(); ++i)
        if (isDigitOneToNine(head[i]))
            return ToInt16(Val(label.mid(i, 4)));
    return 0;
}

} // namespace tally
