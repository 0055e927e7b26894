#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>

namespace tally::db {

// The values bound to the `?` placeholders of a statement, in order. A bool is stored as -1 or
// 0, a QDateTime, QDate or QTime as a date serial; a null QVariant is NULL.
// A list of one number names its element, `Params{QVariant(n)}`: `Params{n}` is also the list's
// size constructor, and clang builds it so inside a template (n empty values, not one value n).
using Params = QVariantList;

// One value as read from a row: the stored integer, real, text, bytes or NULL.
class Value {
public:
    Value() = default;
    explicit Value(QVariant value) : m_value(std::move(value)) {}

    const QVariant& variant() const { return m_value; }
    bool isNull() const { return m_value.isNull(); }

    // Numbers as whole numbers with halves rounded to even; NULL reads as 0, a text must be a
    // number as a whole (type-mismatch error 13), out of range raises the overflow error (6).
    int16_t toInt16() const;
    int32_t toInt32() const;
    double toDouble() const;
    // True for any value other than 0 (stored Booleans are -1 and 0); NULL is false.
    bool toBool() const;
    // NULL reads as the empty text; whole numbers without a decimal point.
    QString toText() const;
    // A date serial as a date and time; NULL gives an invalid QDateTime.
    QDateTime toDateTime() const;

    // Text comparison as the database makes it (sameTextIgnoringCase).
    bool equalsText(const QString& text) const;

    bool operator==(const Value& other) const { return m_value == other.m_value; }

private:
    QVariant m_value;
};

// Texts compared as the database's statements compare them (SQLite's NOCASE): only the letters
// A to Z match their lower-case forms; every other character, accented letters included, matches
// only itself. Finds use the same rule, so that a lookup gives one answer whichever way it runs.
bool sameTextIgnoringCase(QStringView a, QStringView b);

} // namespace tally::db
