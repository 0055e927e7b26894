#pragma once

#include "platform/db/Schema.h"
#include "platform/db/Value.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tally::db {

namespace detail {
class Connection;
struct Columns;
} // namespace detail

enum class RecordsetType {
    // A whole table in stored or index order: Seek on a named index, rows added by anybody are
    // seen, AddNew/Edit/Delete.
    Table,
    // The rows of a table (TableRows) or of a query as they stood at the open; rows added
    // through this recordset are appended. Finds. Updatable only over one table.
    Dynaset,
    // Read once from the first row to the last; MoveNext only. Read-only.
    ForwardOnly,
};

enum class EditMode { None, Editing, Adding };

enum class SeekOp { Equal, Greater, GreaterOrEqual, Less, LessOrEqual };

// Marks a row of a recordset so that it can be returned to.
using Bookmark = qint64;

// One row's values by column name (without regard to case): the current row, or a row that a
// find is testing.
class Record {
public:
    Value operator[](const QString& name) const; // 3265 for an unknown name
    Value operator[](int index) const;
    int count() const { return int(m_values.size()); }
    QString name(int index) const;

private:
    friend class Recordset;
    std::shared_ptr<const detail::Columns> m_columns;
    QVariantList m_values;
};

using RowPredicate = std::function<bool(const Record&)>;

// A find criterion: the field equals the value, texts compared without regard to the case of
// the letters A to Z and numbers by value, as the database compares them. NULL equals nothing.
RowPredicate fieldEquals(const QString& field, const QVariant& value);

// A cursor over rows, as the data-access engine offers it: positioned on its first row after the
// open (BOF and EOF both true when it has none); moves, fields by name, and for updatable ones
// AddNew/Edit/Update/CancelUpdate/Delete. Reading a field with no current row raises 3021.
class Recordset {
public:
    Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    ~Recordset();

    RecordsetType type() const;
    bool isOpen() const;
    void close();
    // Whether AddNew, Edit and Delete are allowed (3027 otherwise).
    bool updatable() const;

    bool bof() const;
    bool eof() const;
    // The rows in the recordset: for a forward-only recordset, those read so far; for a table,
    // the rows the table has now.
    long recordCount();

    // 3021 when there is no row to move to (an empty recordset, or beyond BOF or EOF).
    void moveFirst(); // 3251 on a forward-only recordset after its first row
    void moveLast();
    void moveNext();
    void movePrevious(); // 3251 on a forward-only recordset

    int fieldCount() const;
    QString fieldName(int index) const;
    // The current row's value; while adding or editing, the value being written.
    Value operator[](const QString& name) const;
    Value operator[](int index) const;
    Record record() const;

    EditMode editMode() const;
    void addNew();
    void edit(); // 3021 without a current row
    // 3020 unless adding or editing; a Boolean field stores -1 or 0, a date field a serial.
    void set(const QString& name, const QVariant& value);
    // Stores the row. After AddNew the current row stays what it was; lastModified() names
    // the new row. A Text(n) value longer than n raises 3163, a duplicate key 3022.
    void update();
    void cancelUpdate();
    // Deletes the current row; the recordset has no current row until the next move.
    void deleteRecord();

    Bookmark bookmark() const;
    void setBookmark(Bookmark bookmark);
    std::optional<Bookmark> lastModified() const;

    // Dynasets only (3251 otherwise). A match becomes the current row; without one, noMatch()
    // is true and the current row stays as it was.
    bool findFirst(const RowPredicate& predicate);
    bool findNext(const RowPredicate& predicate);
    bool findLast(const RowPredicate& predicate);
    bool findPrevious(const RowPredicate& predicate);
    bool noMatch() const;

    // Tables only (3251 otherwise). Choosing an index orders the table by it and moves to its
    // first row; seek compares the first keys.size() fields of the index (3019 without one).
    // Without a match noMatch() is true and there is no current row.
    void setIndex(const QString& index);
    bool seek(SeekOp op, const Params& keys);

private:
    friend class Database;
    struct Impl;
    explicit Recordset(std::unique_ptr<Impl> impl);
    using ConnectionPtr = std::shared_ptr<detail::Connection>;
    static Recordset table(ConnectionPtr connection, const TableDef& table);
    static Recordset tableRows(ConnectionPtr connection, const TableDef& table,
                               const QString& where, const Params& params, const QString& orderBy);
    static Recordset snapshot(ConnectionPtr connection, const QString& sql, const Params& params);
    static Recordset forwardOnly(ConnectionPtr connection, const QString& sql,
                                 const Params& params);
    Impl& impl() const;

    std::unique_ptr<Impl> d;
};

} // namespace tally::db
