#pragma once

#include <QString>
#include <optional>
#include <vector>
#include <QStringList>

namespace tally::db::jet {

// Saved queries are written in the dialect of the scoring program's engine and stored as written;
// the layer runs them translated into SQLite's. Translated: [bracketed] names and names after a
// "." become quoted identifiers (so that "Tables.Table" works although TABLE is a keyword),
// True and False become -1 and 0, and a final ";" and trailing blanks and line breaks go.
// "TRANSFORM <aggregate>(<value>) [AS ...] SELECT ... PIVOT <expression>" is a crosstab: one
// column for each distinct value of the pivot expression, built when the query is run.
struct Query {
    bool crosstab = false;
    // The translated SELECT; for a crosstab, its row headings with their FROM and GROUP BY.
    QString sql;
    // Crosstab parts.
    QString aggregate; // the aggregate function's name, "Sum"
    QString value;     // its argument, translated
    QString pivot;     // the pivot expression, translated
    int fromAt = -1;   // offset of the top-level FROM in `sql`, where the pivot columns go
    int groupAt = -1;  // offset of the top-level GROUP BY in `sql` (or its length)
    // Every name the text mentions, lower-cased: what the query depends on.
    QStringList names;
};

// Throws DaoError (EngineError) for a crosstab it cannot take apart.
Query translate(const QString& text);

// The SQL of a crosstab for its current pivot values: `columnNames` are the column names for
// the distinct pivot values in ascending order. Only whole numbers are written into the text
// (`wholeNumbers[i]` set): any other column i compares the pivot with the i-th distinct value,
// found by a subquery, so that no stored text ever becomes SQL. A subquery per column reads
// the whole source once per column; a number compares at no cost.
QString crosstabSql(const Query& query, const QStringList& columnNames,
                    const std::vector<std::optional<qint64>>& wholeNumbers = {});

// The query that lists the distinct pivot values in ascending order.
QString pivotValuesSql(const Query& query);

// A name as a quoted identifier: "Name", with any " doubled.
QString quoted(const QString& name);

} // namespace tally::db::jet
