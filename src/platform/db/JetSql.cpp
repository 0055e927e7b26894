/*
 * Rewrites query text from the Jet dialect for SQLite. The text is cut into tokens, and names and
 * the words true and false are changed one token at a time, while the rest is passed on as
 * written. A TRANSFORM ... PIVOT query has no SQLite counterpart and takes two steps: translate()
 * splits it into its parts and notes where FROM and GROUP BY start in the translated SELECT.
 * pivotValuesSql() then lists the distinct pivot values, and crosstabSql() adds one column for
 * each of them. The column names passed to it must be in the order of that list, because a column
 * may find its value by position.
 */
#include "platform/db/JetSql.h"

#include "platform/db/DaoError.h"

#include <vector>

namespace tally::db::jet {

namespace {

// Name is a delimited name held without its delimiters; String keeps its quotes. Space is kept as
// a token so that joining the tokens gives back the original spacing.
enum class Kind { Space, Word, Name, String, Number, Punct };

struct Token {
    Kind kind;
    QString text;
};

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Splits the text without ever failing: a name or string that is not closed runs to the end of the
// text. Double quotes delimit names here, as in SQLite, and only single quotes make a string.
std::vector<Token> tokenize(const QString& text) {
    std::vector<Token> tokens;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        const QChar c = text[i];
        const int start = i;
        if (c.isSpace()) {
            while (i < n && text[i].isSpace())
                ++i;
            tokens.push_back({Kind::Space, text.mid(start, i - start)});
        } else if (c == u'[' || c == u'"' || c == u'`') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            QString name;
            ++i;
            while (i < n) {
                if (text[i] == close) {
                    // A doubled delimiter stands for one character of the name, so "a""b" is read
                    // as a"b. Brackets have no such escape; the first ] ends the name.
                    if (close != u']' && i + 1 < n && text[i + 1] == close) {
                        name += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += text[i++];
            }
            tokens.push_back({Kind::Name, name});
        } else if (c == u'\'') {
            ++i;
            while (i < n) {
                if (text[i] == u'\'') {
                    if (i + 1 < n && text[i + 1] == u'\'') {
                        // Both quotes of a doubled pair stay in the token, because the string goes
                        // to SQLite unchanged.
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            tokens.push_back({Kind::String, text.mid(start, i - start)});
        } else if (c.isDigit()) {
            // A number need not be one token: 1E-5 becomes 1E, - and 5, which join to the same
            // text again.
            while (i < n && (text[i].isLetterOrNumber() || text[i] == u'.'))
                ++i;
            tokens.push_back({Kind::Number, text.mid(start, i - start)});
        } else if (isWordChar(c)) {
            while (i < n && isWordChar(text[i]))
                ++i;
            tokens.push_back({Kind::Word, text.mid(start, i - start)});
        } else {
            ++i;
            tokens.push_back({Kind::Punct, text.mid(start, 1)});
        }
    }
    return tokens;
}

bool isWord(const Token& token, const char* word) {
    return token.kind == Kind::Word &&
           token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// A word directly after a dot is a column name even if it looks like a keyword, as in T.Select.
bool afterDot(const std::vector<Token>& tokens, size_t i) {
    return i > 0 && tokens[i - 1].kind == Kind::Punct && tokens[i - 1].text == u'.';
}

// One token in SQLite's dialect.
QString translated(const std::vector<Token>& tokens, size_t i) {
    const Token& token = tokens[i];
    // T.True becomes T."True", a column, while a bare True becomes -1. Other bare words stay
    // unquoted, since they may be keywords or functions.
    if (token.kind == Kind::Name || (token.kind == Kind::Word && afterDot(tokens, i)))
        return quoted(token.text);
    if (token.kind == Kind::Word && !afterDot(tokens, i)) {
        if (isWord(token, "true"))
            return QStringLiteral("-1");
        if (isWord(token, "false"))
            return QStringLiteral("0");
    }
    return token.text;
}

QString join(const std::vector<Token>& tokens, size_t from, size_t to) {
    QString out;
    for (size_t i = from; i < to; ++i)
        out += translated(tokens, i);
    return out.trimmed();
}

// The first token at bracket depth 0 from `from` on that is the word `word` (and, for GROUP, is
// followed by BY); tokens.size() when there is none.
size_t findTopLevel(const std::vector<Token>& tokens, size_t from, const char* word) {
    // Words inside brackets are skipped, so in SELECT (SELECT x FROM a) FROM b the second FROM is
    // found.
    int depth = 0;
    for (size_t i = from; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Kind::Punct && t.text == u'(')
            ++depth;
        else if (t.kind == Kind::Punct && t.text == u')')
            --depth;
        else if (depth == 0 && isWord(t, word) && !afterDot(tokens, i))
            return i;
    }
    return tokens.size();
}

[[noreturn]] void badCrosstab(const QString& text) {
    throw DaoError(ErrorNumber::EngineError,
                   QStringLiteral("Cannot read the crosstab query: %1").arg(text));
}

} // namespace

QString quoted(const QString& name) {
    QString out = name;
    // A quote in the name is doubled, so a"b gives "a""b" and cannot end the name early.
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

Query translate(const QString& text) {
    std::vector<Token> tokens = tokenize(text);
    // Trailing blanks, line breaks and the closing ";" are not part of the query.
    while (!tokens.empty() && (tokens.back().kind == Kind::Space ||
                               (tokens.back().kind == Kind::Punct && tokens.back().text == u';')))
        tokens.pop_back();

    Query query;
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].kind == Kind::Word || tokens[i].kind == Kind::Name)
            query.names.append(tokens[i].text.toLower());

    size_t first = 0;
    while (first < tokens.size() && tokens[first].kind == Kind::Space)
        ++first;
    if (first == tokens.size() || !isWord(tokens[first], "transform")) {
        query.sql = join(tokens, 0, tokens.size());
        return query;
    }

    query.crosstab = true;
    // If there is no SELECT, the next search starts at the end and finds nothing either, so one
    // check covers both.
    const size_t select = findTopLevel(tokens, first + 1, "select");
    const size_t pivot = findTopLevel(tokens, select, "pivot");
    if (select == tokens.size() || pivot == tokens.size())
        badCrosstab(text);
    // The aggregate: Name ( value ) [AS alias]
    size_t i = first + 1;
    while (i < select && tokens[i].kind == Kind::Space)
        ++i;
    if (i >= select || tokens[i].kind != Kind::Word)
        badCrosstab(text);
    query.aggregate = tokens[i].text;
    size_t open = i + 1;
    while (open < select && tokens[open].kind == Kind::Space)
        ++open;
    if (open >= select || tokens[open].text != u'(')
        badCrosstab(text);
    int depth = 0;
    size_t close = open;
    // Stops at the bracket that closes the aggregate, so nested ones as in Sum(a*(b+c)) stay in
    // the value. What follows up to SELECT, such as an alias, is not used.
    for (; close < select; ++close) {
        if (tokens[close].kind != Kind::Punct)
            continue;
        if (tokens[close].text == u'(')
            ++depth;
        else if (tokens[close].text == u')' && --depth == 0)
            break;
    }
    if (close >= select)
        badCrosstab(text);
    query.value = join(tokens, open + 1, close);
    // IN outside brackets after PIVOT starts a fixed column list, which is refused below. In a
    // query that is returned, the pivot expression therefore runs to the end of the text.
    size_t pivotEnd = findTopLevel(tokens, pivot + 1, "in");
    query.pivot = join(tokens, pivot + 1, pivotEnd);
    if (pivotEnd != tokens.size())
        throw DaoError(
            ErrorNumber::NotSupported,
            QStringLiteral("A crosstab with a fixed column list is not supported: %1").arg(text));

    std::vector<Token> selectTokens(tokens.begin() + long(select), tokens.begin() + long(pivot));
    const size_t from = findTopLevel(selectTokens, 0, "from");
    size_t group = findTopLevel(selectTokens, 0, "group");
    if (from == selectTokens.size())
        badCrosstab(text);
    QString sql;
    for (size_t k = 0; k < selectTokens.size(); ++k) {
        // The offsets are taken in the translated text, because quoting changes lengths: T.Name
        // has 6 characters and T."Name" has 8.
        if (k == from)
            query.fromAt = int(sql.size());
        if (k == group)
            query.groupAt = int(sql.size());
        sql += translated(selectTokens, k);
    }
    // Keep the offsets valid after trimming the end.
    while (!sql.isEmpty() && sql.back().isSpace())
        sql.chop(1);
    // Without GROUP BY the offset is the end of the text, so the part from fromAt to groupAt is
    // still the whole FROM and WHERE.
    if (query.groupAt < 0 || query.groupAt > sql.size())
        query.groupAt = int(sql.size());
    query.sql = sql;
    return query;
}

QString pivotValuesSql(const Query& query) {
    const QString from = query.sql.mid(query.fromAt, query.groupAt - query.fromAt);
    // The order must match the subquery in crosstabSql, which picks values by offset. A NULL pivot
    // value is listed too, and SQLite sorts it first.
    return QStringLiteral("SELECT DISTINCT (%1) AS v %2 ORDER BY 1").arg(query.pivot, from);
}

QString crosstabSql(const Query& query, const QStringList& columnNames,
                    const std::vector<std::optional<qint64>>& wholeNumbers) {
    const QString from = query.sql.mid(query.fromAt, query.groupAt - query.fromAt).trimmed();
    QString columns;
    for (int i = 0; i < columnNames.size(); ++i) {
        // A cell without rows is empty (NULL), whatever the aggregate.
        const std::optional<qint64> number =
            size_t(i) < wholeNumbers.size() ? wholeNumbers[size_t(i)] : std::nullopt;
        // IS also matches NULL, which = would not. A whole number is compared directly; other
        // values are fetched again by their position i, so they never have to be written as
        // literals.
        const QString match =
            number ? QStringLiteral("(%1) IS %2").arg(query.pivot, QString::number(*number))
                   : QStringLiteral("(%1) IS (SELECT v FROM (SELECT DISTINCT (%1) AS v %2) "
                                    "ORDER BY 1 LIMIT 1 OFFSET %3)")
                         .arg(query.pivot, from, QString::number(i));
        // For Sum(Points) pivoted on Round, the value 2 gives CASE WHEN max(CASE WHEN (Round) IS 2
        // THEN 1 END) THEN Sum(CASE WHEN (Round) IS 2 THEN (Points) END) END AS "2". With no
        // matching row max() is NULL and so is the cell, where a bare Count would give 0. All
        // parts go through one arg() call, so a %1 inside the query text is not replaced in turn.
        columns += QStringLiteral(", CASE WHEN max(CASE WHEN %1 THEN 1 END) THEN %2(CASE WHEN %1 "
                                  "THEN (%3) END) END AS %4")
                       .arg(match, query.aggregate, query.value, quoted(columnNames[i]));
    }
    QString sql = query.sql;
    // The new columns go in just before FROM, at an offset that fits only the unchanged query.sql.
    // Each begins with a comma and so continues the SELECT list.
    QString head = sql.left(query.fromAt);
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    return head + columns + u' ' + sql.mid(query.fromAt);
}

} // namespace tally::db::jet
