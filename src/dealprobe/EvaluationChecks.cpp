/*
 * Spares the solver a deal whose results are already stored, and holds the small helpers for
 * points, times and null texts. CheckHandAlreadyEvaluated searches an open cursor for the deal's
 * own row, while CheckHandIsPresentAndEvaluated searches the database for the same cards in
 * another section and copies that row's values. Reading and writing the copy both walk
 * EvaluationValueFields, whose order ties each value to its column.
 */
#include "dealprobe/EvaluationChecks.h"

#include "platform/db/Recordset.h"

namespace tally {

const QStringList& EvaluationValueFields() {
    // Built by the lambda at the first call and shared afterwards. The strain is the outer loop,
    // although TrickField takes the seat first.
    static const QStringList fields = [] {
        QStringList names;
        for (int strain = 0; strain < 5; ++strain)
            for (int seat = 0; seat < 4; ++seat)
                names << TrickField(seat, strain);
        for (int seat = 0; seat < 4; ++seat)
            names << PointsField(seat);
        return names;
    }();
    return fields;
}

// Tests the four honour bits alone, so lower cards add nothing: ace, queen and two (0x5004) give 4
// + 2 = 6.
int16_t CountHCP(int16_t binaryValue) {
    int16_t points = 0;
    if (binaryValue & (1 << 14))
        points += 4;
    if (binaryValue & (1 << 13))
        points += 3;
    if (binaryValue & (1 << 12))
        points += 2;
    if (binaryValue & (1 << 11))
        points += 1;
    return points;
}

QString ElapsedTime(const QTime& start, const QTime& stop) {
    if (!start.isValid() || !stop.isValid())
        return {};
    const int startSeconds = start.hour() * 3600 + start.minute() * 60 + start.second();
    const int stopSeconds = stop.hour() * 3600 + stop.minute() * 60 + stop.second();
    int elapsed = stopSeconds - startSeconds;
    // Only a stop earlier in the day than the start counts as past midnight: 23:59:50 to 00:00:10
    // is 10 - 86390 + 86400 = 20 seconds. Equal times give 00:00:00.
    if (stopSeconds < startSeconds)
        elapsed += 86400;
    const auto twoDigits = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 10, QChar('0'));
    };
    return twoDigits(elapsed / 3600 % 24) + QLatin1Char(':') + twoDigits(elapsed / 60 % 60) +
           QLatin1Char(':') + twoDigits(elapsed % 60);
}

QString CheckDBNull(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

bool CheckHandAlreadyEvaluated(db::Recordset& evaluations, int16_t section, int16_t board) {
    // A row with a null section or board matches no deal, whatever numbers are asked for.
    const db::RowPredicate sameDeal = [section, board](const db::Record& row) {
        return !row[QStringLiteral("Section")].isNull() &&
               row[QStringLiteral("Section")].toInt16() == section &&
               !row[QStringLiteral("Board")].isNull() &&
               row[QStringLiteral("Board")].toInt16() == board;
    };
    return evaluations.findFirst(sameDeal);
}

bool CheckHandIsPresentAndEvaluated(db::Database& database, int16_t section, int16_t board) {
    db::Params holdings;
    {
        db::Recordset deal = OpenDealRow(database, section, board);
        for (const QString& field : HoldingFields())
            holdings << CheckDBNull(deal[field].variant()); // 3021 without the deal's row
    }

    // Texts compare as the database compares them: without regard to case, a null holding as
    // the empty text.
    QString sql = QStringLiteral(
        R"(SELECT hr."Section", hr."Board" FROM "HandRecord" hr INNER JOIN "HandEvaluation" he )"
        R"(ON hr."Section"=he."Section" AND hr."Board"=he."Board" )"
        R"(WHERE hr."Section"<>? AND hr."Board"=?)");
    // The values must stand in the order of the question marks: section, board, then the holdings
    // in HoldingFields order, which the loop below and the one above share.
    db::Params params{section, board};
    for (const QString& field : HoldingFields())
        sql += QStringLiteral(R"( AND IFNULL(hr."%1",'')=? COLLATE NOCASE)").arg(field);
    params << holdings;
    int16_t twinSection = 0;
    int16_t twinBoard = 0;
    {
        db::Recordset twins = database.openForwardOnly(sql, params);
        // Without a twin nothing is written. With several, the first row returned is used, as the
        // query sets no order.
        if (twins.eof())
            return false;
        twinSection = twins[QStringLiteral("Section")].toInt16();
        twinBoard = twins[QStringLiteral("Board")].toInt16();
    }

    // Starts with this deal's own key; only the values after it come from the twin.
    db::Params values{section, board};
    {
        db::Recordset twin = OpenAnalysisRow(database, twinSection, twinBoard);
        for (const QString& field : EvaluationValueFields())
            values << twin[field].variant();
    }
    QString columns = QStringLiteral(R"("Section","Board")");
    QString marks = QStringLiteral("?,?");
    for (const QString& field : EvaluationValueFields()) {
        columns += QStringLiteral(R"(,"%1")").arg(field);
        marks += QStringLiteral(",?");
    }
    database.execute(
        QStringLiteral(R"(INSERT INTO "HandEvaluation" (%1) VALUES (%2))").arg(columns, marks),
        values);
    return true;
}

} // namespace tally
