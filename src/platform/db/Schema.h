#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace tally::db {

// Field types by the data-access type codes that the schema code passes around.
enum class FieldType {
    Boolean = 1,     // BOOLEAN NOT NULL DEFAULT 0, values -1 and 0
    Byte = 2,        // TINYINT
    Integer = 3,     // SMALLINT, 16-bit
    Long = 4,        // INTEGER, 32-bit; with autoIncrement an AutoNumber
    Currency = 5,    // CURRENCY
    Single = 6,      // FLOAT
    Double = 7,      // DOUBLE
    Date = 8,        // DATETIME holding a date serial
    Binary = 9,      // BINARY(n)
    Text = 10,       // VARCHAR(n) COLLATE NOCASE, length enforced
    LongBinary = 11, // LONGBLOB
    Memo = 12,       // LONGTEXT COLLATE NOCASE
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    // Text and Binary: the most characters (bytes) the field holds; 0 means 255.
    int size = 0;
    // An AutoNumber: INTEGER PRIMARY KEY AUTOINCREMENT, an ID is never given out twice.
    bool autoIncrement = false;
    // Kept for the schema code's arguments; every text field here accepts the empty text.
    bool allowZeroLength = true;
    // The value a new row gets when none is given; a null QVariant means none.
    QVariant defaultValue;

    static FieldDef of(const QString& name, FieldType type, int size = 0) {
        FieldDef field;
        field.name = name;
        field.type = type;
        field.size = size;
        return field;
    }
    static FieldDef boolean(const QString& name) { return of(name, FieldType::Boolean); }
    static FieldDef integer(const QString& name) { return of(name, FieldType::Integer); }
    static FieldDef longInt(const QString& name) { return of(name, FieldType::Long); }
    static FieldDef autoNumber(const QString& name) {
        FieldDef field = of(name, FieldType::Long);
        field.autoIncrement = true;
        return field;
    }
    static FieldDef date(const QString& name) { return of(name, FieldType::Date); }
    static FieldDef text(const QString& name, int size) { return of(name, FieldType::Text, size); }
    static FieldDef memo(const QString& name) { return of(name, FieldType::Memo); }
    FieldDef withDefault(const QVariant& value) const {
        FieldDef copy = *this;
        copy.defaultValue = value;
        return copy;
    }
    int textSize() const { return size > 0 ? size : 255; }
};

struct IndexDef {
    QString name;
    QStringList fields;
    bool unique = false;
    // A primary index is stored as a unique one: a key cannot be added to an existing table.
    bool primary = false;
};

// A table definition: read from the database (fields in ordinal order) or built to create one.
struct TableDef {
    QString name;
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;

    // Lookups by name without regard to case; null when there is none.
    const FieldDef* field(const QString& fieldName) const;
    const IndexDef* index(const QString& indexName) const;
};

// A saved query: its name and its text in the dialect the queries are written in (see JetSql.h).
struct QueryDef {
    QString name;
    QString sql;
};

// Where a saved query lives: in the file, seen by every connection, or only on this connection
// (for queries whose text differs from one computer to the next).
enum class QueryScope { File, Connection };

// A user-defined database property; `type` is the data-access type code (3 Integer, 10 Text...).
struct Property {
    QString name;
    int type = 0;
    QVariant value;
};

} // namespace tally::db
