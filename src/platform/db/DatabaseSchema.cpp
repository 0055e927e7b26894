// Tables, fields and indexes of Database.

#include "platform/db/Connection.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace tally::db {

using detail::Connection;
using detail::Statement;
using jet::quoted;

namespace {

// Index names are per table in the scoring program's engine and per database in SQLite.
QString storedIndexName(const QString& table, const QString& index) {
    // Two tables can both have an index "ByName": for Players and Rounds the stored names are
    // Players__ByName and Rounds__ByName. findTableDef takes the prefix off again, and deleteIndex
    // puts it back on, so the separator has to stay the same in old databases.
    return table + QStringLiteral("__") + index;
}

// Writes a default value as the SQL literal that follows DEFAULT. The switch goes by the type held
// in the variant, not by the field's type, so the text "5" becomes '5' and the integer 5 becomes
// 5.
QString defaultLiteral(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        // True is -1 here, in columnDefinition and in the translated query text, so a comparison
        // with the literal matches the stored default.
        return value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough for a double to read back as exactly the same value.
        return QString::number(value.toDouble(), 'g', 17);
    default: {
        // Schema constants of the program, written as SQL text literals.
        QString text = value.toString();
        // A quote inside the text is doubled so that it does not end the literal: O'Neil becomes
        // 'O''Neil'.
        text.replace(u'\'', QStringLiteral("''"));
        return u'\'' + text + u'\'';
    }
    }
}

// Builds one column of a CREATE TABLE or ADD COLUMN statement. The type words chosen here are read
// back by fieldTypeOf, so the two must change together: FLOAT has to come back as Single and
// DOUBLE as Double. A text field Club of size 30 with default x gives "Club" VARCHAR(30) COLLATE
// NOCASE DEFAULT 'x'.
QString columnDefinition(const FieldDef& field) {
    QString type;
    switch (field.type) {
    // A Boolean is never NULL and gets a default even when the field has none. SQLite accepts a
    // NOT NULL column in ALTER TABLE ADD COLUMN only with a non-null default, which then also
    // fills the existing rows.
    case FieldType::Boolean:
        return QStringLiteral("%1 BOOLEAN NOT NULL DEFAULT %2")
            .arg(quoted(field.name),
                 field.defaultValue.isNull()
                     ? QStringLiteral("0")
                     : (Value(field.defaultValue).toBool() ? QStringLiteral("-1")
                                                           : QStringLiteral("0")));
    case FieldType::Byte:
        type = QStringLiteral("TINYINT");
        break;
    case FieldType::Integer:
        type = QStringLiteral("SMALLINT");
        break;
    case FieldType::Long:
        // SQLite allows AUTOINCREMENT only directly on a column declared INTEGER PRIMARY KEY, so
        // the key is part of the type text here.
        type = field.autoIncrement ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                   : QStringLiteral("INTEGER");
        break;
    case FieldType::Currency:
        type = QStringLiteral("CURRENCY");
        break;
    case FieldType::Single:
        type = QStringLiteral("FLOAT");
        break;
    case FieldType::Double:
        type = QStringLiteral("DOUBLE");
        break;
    case FieldType::Date:
        type = QStringLiteral("DATETIME");
        break;
    case FieldType::Binary:
        type = QStringLiteral("BINARY(%1)").arg(field.textSize());
        break;
    case FieldType::Text:
        // NOCASE makes comparisons, sorting and indexes on the column ignore the case of ASCII
        // letters.
        type = QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(field.textSize());
        break;
    case FieldType::LongBinary:
        type = QStringLiteral("LONGBLOB");
        break;
    case FieldType::Memo:
        type = QStringLiteral("LONGTEXT COLLATE NOCASE");
        break;
    }
    QString definition = quoted(field.name) + u' ' + type;
    // An AutoNumber takes its value from the counter, so a default given for it is dropped.
    if (!field.defaultValue.isNull() && !field.autoIncrement)
        definition += QStringLiteral(" DEFAULT ") + defaultLiteral(field.defaultValue);
    return definition;
}

// The field type a declared column type stands for, with its size.
std::pair<FieldType, int> fieldTypeOf(const QString& declared) {
    // Splits a declared type with one size, so "VARCHAR(50)" gives base VARCHAR and size 50.
    static const QRegularExpression sized(QStringLiteral(R"(^\s*([A-Z ]+?)\s*\(\s*(\d+)\s*\))"));
    const QString upper = declared.toUpper().trimmed();
    const auto match = sized.match(upper);
    // Without a size, only the first word counts.
    const QString base = match.hasMatch() ? match.captured(1) : upper.section(u' ', 0, 0);
    const int size = match.hasMatch() ? match.captured(2).toInt() : 0;
    const auto is = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (base == QLatin1String(name))
                return true;
        return false;
    };
    if (is({"BOOLEAN", "BIT", "YESNO", "LOGICAL"}))
        return {FieldType::Boolean, 0};
    if (is({"TINYINT", "BYTE"}))
        return {FieldType::Byte, 0};
    if (is({"SMALLINT", "SHORT"}))
        return {FieldType::Integer, 0};
    if (is({"INTEGER", "INT", "LONG", "BIGINT", "COUNTER", "AUTOINCREMENT"}))
        return {FieldType::Long, 0};
    if (is({"CURRENCY", "MONEY"}))
        return {FieldType::Currency, 0};
    // FLOAT means Single because columnDefinition writes it that way; REAL goes to Double below.
    if (is({"FLOAT", "SINGLE", "REAL4"}))
        return {FieldType::Single, 0};
    if (is({"DOUBLE", "REAL", "NUMERIC", "DECIMAL", "FLOAT8"}))
        return {FieldType::Double, 0};
    if (is({"DATETIME", "DATE", "TIME", "TIMESTAMP"}))
        return {FieldType::Date, 0};
    if (is({"BINARY", "VARBINARY"}))
        return {FieldType::Binary, size};
    // A column declared without a type has an empty base and is taken as binary data, in line with
    // SQLite, which gives such a column BLOB affinity.
    if (is({"LONGBLOB", "BLOB", "IMAGE", "LONGBINARY"}) || base.isEmpty())
        return {FieldType::LongBinary, 0};
    // Text is recognised by its size and not by its name, so VARCHAR(50) is Text of 50 while
    // LONGTEXT, or VARCHAR without a size, falls through to Memo.
    if (size > 0)
        return {FieldType::Text, size};
    return {FieldType::Memo, 0};
}

// Turns the SQL text of a DEFAULT clause back into a value, roughly the reverse of defaultLiteral.
// The number tests come first but cannot catch quoted digits: 5 gives a number, while '5' still
// has its quotes, fails both conversions and gives the text 5. A Boolean default comes back as the
// number -1 or 0.
QVariant defaultValueOf(const QVariant& sqlText) {
    if (sqlText.isNull())
        return {};
    const QString text = sqlText.toString().trimmed();
    bool ok = false;
    const qlonglong whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = text.toDouble(&ok);
    if (ok)
        return real;
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        return text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    if (text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return {};
    // Anything else, such as CURRENT_TIMESTAMP, is handed on as its SQL text.
    return text;
}

// A column as SQLite itself describes it. It keeps what findTableDef does not put into a FieldDef,
// such as NOT NULL, key order and collation, so that rebuildTable can write the column again
// without losing them.
struct ColumnInfo {
    QString name;
    QString declared;
    bool notNull = false;
    // The default as SQL text, null when the column has none.
    QVariant defaultSql;
    // Position in the primary key, counted from 1; 0 for a column outside the key.
    int primaryKeyOrder = 0;
    bool autoIncrement = false;
    QString collation;
};

// Reads the columns in their declared order, which both the order of TableDef::fields and the
// insert position in rebuildTable depend on.
std::vector<ColumnInfo> columnsOf(Connection& db, const QString& table) {
    std::vector<ColumnInfo> columns;
    auto rows = db.prepare(
        QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) "
                       "ORDER BY cid"),
        {table});
    while (rows->step()) {
        ColumnInfo column;
        column.name = rows->column(0).toString();
        column.declared = rows->column(1).toString();
        column.notNull = rows->column(2).toInt() != 0;
        column.defaultSql = rows->column(3);
        column.primaryKeyOrder = rows->column(4).toInt();
        const char* collation = nullptr;
        int autoIncrement = 0;
        if (sqlite3_table_column_metadata(db.handle(), "main", table.toUtf8().constData(),
                                          column.name.toUtf8().constData(), nullptr, &collation,
                                          nullptr, nullptr, &autoIncrement) == SQLITE_OK) {
            column.autoIncrement = autoIncrement != 0;
            // SQLite owns the returned string, so it is copied at once.
            column.collation = collation ? QString::fromUtf8(collation) : QString();
        }
        columns.push_back(column);
    }
    return columns;
}

} // namespace

QStringList Database::tableNames() {
    QStringList names;
    // Names starting with sqlite_ are reserved for SQLite's own tables, such as sqlite_sequence.
    // In LIKE a bare underscore matches any character, so without the escape a table called
    // sqlite2 would be hidden too.
    auto rows = connection().prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\' ORDER BY name COLLATE NOCASE"));
    while (rows->step())
        names.append(rows->column(0).toString());
    return names;
}

bool Database::hasTable(const QString& name) {
    // Ignores case like the other lookups by name, and views do not count as tables.
    return connection()
               .lookup(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                                      "name=? COLLATE NOCASE AND name NOT LIKE 'sqlite\\_%' "
                                      "ESCAPE '\\'"),
                       {name})
               .toInt() > 0;
}

// Reads a table's definition from the database on each call, or returns nullopt when there is no
// such table.
std::optional<TableDef> Database::findTableDef(const QString& name) {
    Connection& db = connection();
    // The name is fetched in its stored spelling and used from here on. Callers rely on this:
    // rebuildTable compares it in sqlite_master and sqlite_sequence, where = is case-sensitive.
    const QVariant storedTable = db.lookup(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE "
                       "NOCASE AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"),
        {name});
    if (storedTable.isNull())
        return std::nullopt;
    TableDef table;
    table.name = storedTable.toString();
    for (const ColumnInfo& column : columnsOf(db, table.name)) {
        FieldDef field;
        field.name = column.name;
        std::tie(field.type, field.size) = fieldTypeOf(column.declared);
        field.autoIncrement = column.autoIncrement;
        field.defaultValue = defaultValueOf(column.defaultSql);
        table.fields.push_back(field);
    }
    auto indexes = db.prepare(
        QStringLiteral(
            "SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY seq DESC"),
        {table.name});
    // An empty index name leaves just the prefix, for example Players__.
    const QString prefix = storedIndexName(table.name, {});
    while (indexes->step()) {
        IndexDef index;
        const QString stored = indexes->column(0).toString();
        index.unique = indexes->column(1).toInt() != 0;
        const QString origin = indexes->column(2).toString();
        // Origin "pk" marks the index SQLite made for a PRIMARY KEY clause. Its stored name is
        // generated, so a fixed name replaces it. A single INTEGER PRIMARY KEY column has no such
        // index and adds no entry here.
        if (origin == QLatin1String("pk")) {
            index.name = QStringLiteral("PrimaryKey");
            index.primary = true;
        } else if (stored.startsWith(prefix, Qt::CaseInsensitive)) {
            index.name = stored.mid(prefix.size());
        } else {
            index.name = stored;
        }
        // The columns are looked up by the stored name, since index.name may have lost its prefix.
        // The order by seqno is the order of the columns within the index.
        auto fields = db.prepare(
            QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {stored});
        while (fields->step())
            index.fields.append(fields->column(0).toString());
        table.indexes.push_back(index);
    }
    return table;
}

// Like findTableDef, but for callers that cannot go on without the table: a missing one throws.
TableDef Database::tableDef(const QString& name) {
    auto table = findTableDef(name);
    if (!table)
        throw DaoError::itemNotFound(name);
    return *table;
}

void Database::createTable(const TableDef& table) {
    Connection& db = connection();
    // Tables and queries share one set of names, so a query of the same name also blocks the
    // table.
    if (findTableDef(table.name) || findQueryDef(table.name))
        throw DaoError(ErrorNumber::TableExists,
                       QStringLiteral("Table '%1' already exists.").arg(table.name));
    QStringList columns;
    for (const FieldDef& field : table.fields)
        columns.append(columnDefinition(field));
    // Table and indexes belong to one transaction; commit() is reached only when every step has
    // succeeded.
    Transaction transaction(*this);
    db.execute(QStringLiteral("CREATE TABLE %1 (%2)")
                   .arg(quoted(table.name), columns.join(QStringLiteral(", "))));
    // createIndex reads the table back through tableDef, so the CREATE TABLE has to come first.
    for (const IndexDef& index : table.indexes)
        createIndex(table.name, index);
    db.guardTextLengths(table.name);
    transaction.commit();
}

void Database::deleteTable(const QString& name) {
    // The lookup limits the drop to ordinary tables: a view or one of SQLite's own tables is
    // reported as not found. It also supplies the stored spelling for the statements below.
    const std::optional<TableDef> table = findTableDef(name);
    if (!table)
        throw DaoError::itemNotFound(name);
    Connection& db = connection();
    db.dropTextGuards(table->name);
    db.execute(QStringLiteral("DROP TABLE %1").arg(quoted(table->name)));
}

void Database::appendField(const QString& tableName, const FieldDef& field, int ordinalPosition) {
    const TableDef table = tableDef(tableName);
    if (table.field(field.name))
        throw DaoError(ErrorNumber::FieldDefinedTwice,
                       QStringLiteral("Cannot define field more than once: '%1.%2'.")
                           .arg(table.name, field.name));
    // Only a position in front of an existing field needs a rebuild. With three fields, 0 to 2
    // rebuild the table, while -1 or 3 simply adds the column at the end.
    if (ordinalPosition >= 0 && ordinalPosition < int(table.fields.size())) {
        rebuildTable(table, field, ordinalPosition);
    } else {
        connection().execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                 .arg(quoted(table.name), columnDefinition(field)));
    }
    // Needed after either branch: the new field has to be covered, and rebuildTable drops the
    // guards of the whole table.
    connection().guardTextLengths(table.name);
}

void Database::widenTextField(const QString& tableName, const QString& fieldName, int size) {
    const TableDef table = tableDef(tableName);
    const FieldDef* field = table.field(fieldName);
    if (!field)
        throw DaoError::itemNotFound(table.name + u'.' + fieldName);
    // Only a Text field can be widened. For a field of size 50, a size of 40 throws, 50 changes
    // nothing and 80 rebuilds the table.
    if (field->type != FieldType::Text || size < field->textSize())
        throw DaoError::notSupported(
            QStringLiteral("narrowing the field '%1.%2'").arg(table.name, field->name));
    if (size == field->textSize())
        return;
    // The copy keeps the stored name and default, so the size is the only difference.
    FieldDef wider = *field;
    wider.size = size;
    // With replace set, the position is not used; the field is found by its name and stays where
    // it is.
    rebuildTable(table, wider, -1, true);
    connection().guardTextLengths(table.name);
}

// SQLite adds columns only at the end and cannot change a column's type: a field at another
// position, or a redefined one, means a new table with the rows, indexes and AutoNumber counter
// of the old one.
void Database::rebuildTable(const TableDef& table, const FieldDef& field, int ordinalPosition,
                            bool replace) {
    Connection& db = connection();
    // The definitions come from SQLite's own description and not from the TableDef, which lacks
    // the parts that must survive the copy.
    const std::vector<ColumnInfo> columns = columnsOf(db, table.name);
    int keyColumns = 0;
    for (const ColumnInfo& column : columns)
        keyColumns += column.primaryKeyOrder > 0 ? 1 : 0;

    QStringList definitions;
    QStringList names;
    // One slot for each key column, filled by key order and not by column order: for columns a, b
    // with PRIMARY KEY (b, a), a goes to slot 1 and b to slot 0.
    QStringList compositeKey(keyColumns, QString());
    for (const ColumnInfo& column : columns) {
        names.append(quoted(column.name));
        const bool redefined = replace && column.name.compare(field.name, Qt::CaseInsensitive) == 0;
        QString definition = redefined ? columnDefinition(field) : quoted(column.name);
        if (!redefined && !column.declared.isEmpty())
            definition += u' ' + column.declared;
        // A key of one column is written on the column itself, the only place where SQLite accepts
        // AUTOINCREMENT. A key of several columns becomes a table constraint further down.
        if (column.primaryKeyOrder > 0 && keyColumns == 1)
            definition += column.autoIncrement ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT")
                                               : QStringLiteral(" PRIMARY KEY");
        if (column.primaryKeyOrder > 0 && keyColumns > 1)
            compositeKey[column.primaryKeyOrder - 1] = quoted(column.name);
        if (column.notNull)
            definition += QStringLiteral(" NOT NULL");
        // For the redefined column, columnDefinition has already written the default and the
        // collation, so both are left out here.
        if (!redefined && !column.defaultSql.isNull())
            definition += QStringLiteral(" DEFAULT ") + column.defaultSql.toString();
        // BINARY is SQLite's default collation and need not be written.
        if (!redefined && !column.collation.isEmpty() &&
            column.collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
            definition += QStringLiteral(" COLLATE ") + column.collation;
        definitions.append(definition);
    }
    // Goes in before the key constraint is appended, because SQLite wants table constraints after
    // all columns. The new field is not in names, so the copied rows get its default.
    if (!replace)
        definitions.insert(ordinalPosition, columnDefinition(field));
    if (keyColumns > 1)
        definitions.append(QStringLiteral("PRIMARY KEY (%1)").arg(compositeKey.join(u',')));

    // Dropping the table also drops its indexes, so their SQL is saved first. Indexes that SQLite
    // made for a constraint have no SQL and come back with the constraint. The block ends the read
    // before the table is dropped.
    QStringList indexSql;
    {
        auto rows = db.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='index' "
                                              "AND tbl_name=? AND sql IS NOT NULL"),
                               {table.name});
        while (rows->step())
            indexSql.append(rows->column(0).toString());
    }
    // SQLite creates sqlite_sequence with the first AUTOINCREMENT table, so it may not exist, and
    // selecting from it would then fail.
    const bool hasSequence =
        db.lookup(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='sqlite_sequence'"))
            .toInt() > 0;
    const QVariant sequence =
        hasSequence ? db.lookup(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=?"),
                                {table.name})
                    : QVariant();

    const QString temporary = quoted(QStringLiteral("tm_rebuild_") + table.name);
    const QString list = names.join(QStringLiteral(", "));
    // Views that name the table stay as they are while it is briefly gone.
    db.execute(QStringLiteral("PRAGMA legacy_alter_table=ON"));
    try {
        // Declared inside the try block, so on an exception it is destroyed before the handler
        // runs.
        Transaction transaction(*this);
        db.dropTextGuards(table.name);
        db.execute(QStringLiteral("CREATE TABLE %1 (%2)")
                       .arg(temporary, definitions.join(QStringLiteral(", "))));
        // Both sides use the same column list, so values are matched by name and a field inserted
        // in the middle shifts nothing.
        db.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                       .arg(temporary, list, quoted(table.name)));
        db.execute(QStringLiteral("DROP TABLE %1").arg(quoted(table.name)));
        // The old table must be gone before its name can be taken, and the saved index statements
        // need the final name, so they run after this.
        db.execute(
            QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(temporary, quoted(table.name)));
        for (const QString& sql : indexSql)
            db.execute(sql);
        // Copying sets the new counter only to the highest number still present. With a saved
        // counter of 12 and 9 as the last remaining row, max(9, 12) restores 12 and the next row
        // gets 13.
        if (!sequence.isNull()) {
            // An AutoNumber goes on from where it was, even past deleted rows.
            db.execute(QStringLiteral("UPDATE sqlite_sequence SET seq=max(seq, ?) WHERE name=?"),
                       {sequence, table.name});
            // No row changed means the new table has no counter entry yet, so one is added.
            if (db.changes() == 0)
                db.execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                           {table.name, sequence});
        }
        transaction.commit();
    } catch (...) {
        // The setting belongs to the connection and would outlive this call, so it is switched off
        // on failure as well as on success.
        db.execute(QStringLiteral("PRAGMA legacy_alter_table=OFF"));
        throw;
    }
    db.execute(QStringLiteral("PRAGMA legacy_alter_table=OFF"));
}

void Database::createIndex(const QString& tableName, const IndexDef& index) {
    const TableDef table = tableDef(tableName);
    if (table.index(index.name))
        throw DaoError(
            ErrorNumber::IndexExists,
            QStringLiteral("Index already exists: '%1' on '%2'.").arg(index.name, table.name));
    QStringList fields;
    for (const QString& field : index.fields) {
        // Every field is checked before any SQL runs, so an unknown one gives the "not found"
        // error with table and field name.
        if (!table.field(field))
            throw DaoError::itemNotFound(table.name + u'.' + field);
        fields.append(quoted(field));
    }
    // SQLite cannot add a PRIMARY KEY to an existing table, so a primary index is created as a
    // UNIQUE one.
    connection().execute(
        QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
            .arg(index.unique || index.primary ? QStringLiteral("UNIQUE ") : QString(),
                 quoted(storedIndexName(table.name, index.name)), quoted(table.name),
                 fields.join(QStringLiteral(", "))));
}

void Database::deleteIndex(const QString& tableName, const QString& indexName) {
    const TableDef table = tableDef(tableName);
    const IndexDef* index = table.index(indexName);
    // The index of a PRIMARY KEY clause cannot be dropped on its own in SQLite, so it is treated
    // as not found.
    if (!index || index->primary)
        throw DaoError::itemNotFound(indexName);
    // Indexes made without this layer keep their own names.
    const QString prefixed = storedIndexName(table.name, index->name);
    // findTableDef removes the prefix, so index->name alone does not tell which form is stored;
    // the database is asked for the prefixed one first.
    const bool isPrefixed =
        connection()
            .lookup(
                QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name=?"),
                {prefixed})
            .toInt() > 0;
    connection().execute(
        QStringLiteral("DROP INDEX %1").arg(quoted(isPrefixed ? prefixed : index->name)));
}

} // namespace tally::db
