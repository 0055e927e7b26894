/*
 * Gives cursor-style access to rows: open, move, read, edit, find, seek. Two storage schemes share
 * one Impl. Keyed recordsets, over one table, hold row ids and fetch a row's values when they are
 * read; they alone can be edited. The others hold rows read from a query, either the full result
 * or one row at a time from a running statement. Moves end in placeAt(), apart from forward-only
 * ones, and reads outside an edit go through currentValues(). An edit runs addNew() or edit(),
 * then set(), then update(); moves, finds and seeks drop a pending one without writing it.
 */
#include "platform/db/Recordset.h"

#include "platform/VbHelpers.h"
#include "platform/db/Connection.h"
#include "platform/db/DaoError.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace tally::db {

namespace detail {

// Column names of a recordset, found without regard to case; "table.field" finds a column of a
// join whose field name two tables share.
struct Columns {
    QStringList names;
    QHash<QString, int> byName;

    explicit Columns(const Statement& statement) {
        const int count = statement.columnCount();
        for (int i = 0; i < count; ++i) {
            const QString name = statement.columnName(i);
            names.append(name);
            // QHash::insert replaces an existing entry, so after this loop a repeated name points
            // at its last column; the backward loop below then puts the first one back. For
            // columns Id, Name, Id the entry "id" goes from 2 to 0.
            byName.insert(name.toLower(), i);
            const QString table = statement.columnTable(i);
            if (!table.isEmpty())
                byName.insert((table + u'.' + name).toLower(), i);
        }
        // A shared name finds the first column that has it.
        for (int i = count - 1; i >= 0; --i)
            byName.insert(names[i].toLower(), i);
    }

    // Returns -1 for an unknown name, which require() turns into an error.
    int find(const QString& name) const { return byName.value(name.toLower(), -1); }
    int require(const QString& name) const {
        const int index = find(name);
        if (index < 0)
            throw DaoError::itemNotFound(name);
        return index;
    }
};

} // namespace detail

using detail::Columns;
using detail::Connection;
using detail::Statement;

namespace {

// Converts a value to the form the table holds, so that rows written here compare and sort like
// the others. A null, or a value for a column without a field definition, passes through
// unchanged.
QVariant storedValue(const FieldDef* field, const QVariant& value) {
    if (!field || value.isNull())
        return value;
    switch (field->type) {
    case FieldType::Boolean:
        // True is stored as -1, the same number that translated queries use for it.
        return QVariant(qlonglong(Value(value).toBool() ? -1 : 0));
    case FieldType::Date:
        if (value.typeId() == QMetaType::QDateTime)
            return ToDateSerial(value.toDateTime());
        if (value.typeId() == QMetaType::QDate)
            return DateSerialOf(value.toDate());
        // A time alone becomes the fraction of a day: 06:00 is 21600000 ms / 86400000 = 0.25.
        if (value.typeId() == QMetaType::QTime)
            return value.toTime().msecsSinceStartOfDay() / 86400000.0;
        return value;
    default:
        return value;
    }
}

// Checks the range first, since indexing a QVariantList outside its bounds is undefined; a bad
// index raises the same error as an unknown name, with the number as the name.
Value valueAt(const QVariantList& values, int index) {
    if (index < 0 || index >= values.size())
        throw DaoError::itemNotFound(QString::number(index));
    return Value(values[index]);
}

} // namespace

// --- Record ---

Value Record::operator[](const QString& name) const {
    return Value(m_values[m_columns->require(name)]);
}

Value Record::operator[](int index) const {
    return valueAt(m_values, index);
}

// An index out of range gives an empty string here, while reading a value by such an index raises.
QString Record::name(int index) const {
    return m_columns->names.value(index);
}

// Builds a predicate for the find methods. It captures copies of the field name and the value, so
// it may outlive the caller's arguments. A field the recordset lacks raises when the predicate
// first runs, not when it is built.
RowPredicate fieldEquals(const QString& field, const QVariant& value) {
    return [field, value](const Record& record) {
        const Value stored = record[field];
        // As in SQL, null equals nothing, not even another null; searching for empty fields needs
        // a predicate of its own.
        if (stored.isNull() || value.isNull())
            return false;
        // Compared as truth values, because a stored True is -1 and would differ from 1 as a
        // number.
        if (value.typeId() == QMetaType::Bool)
            return stored.toBool() == value.toBool();
        // Dates are stored as serial numbers, so the wanted date is converted and compared
        // exactly. A plain date therefore matches a stored value without a time of day, not any
        // moment of that day.
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
            const double serial = value.typeId() == QMetaType::QDate
                                      ? DateSerialOf(value.toDate())
                                      : ToDateSerial(value.toDateTime());
            return stored.toDouble() == serial;
        }
        const bool storedText = stored.variant().typeId() == QMetaType::QString;
        const bool wantedText = value.typeId() == QMetaType::QString;
        if (storedText || wantedText) {
            if (storedText && wantedText)
                return stored.equalsText(value.toString());
            // A number against a text compares as numbers when the text is one.
            const QString text = storedText ? stored.toText() : value.toString();
            // Text that is no number cannot equal one, so this is a mismatch and not a conversion
            // error: "12" matches 12, "abc" does not.
            if (!IsNumeric(text))
                return false;
            const double number = storedText ? Value(value).toDouble() : stored.toDouble();
            return NumberFromText(text) == number;
        }
        return stored.toDouble() == Value(value).toDouble();
    };
}

// --- Impl ---

struct Recordset::Impl {
    std::shared_ptr<Connection> connection;
    RecordsetType type = RecordsetType::ForwardOnly;
    // Shared with the Record objects handed out, so a Record can still resolve names after the
    // recordset has moved or closed.
    std::shared_ptr<const Columns> columns;

    // Rows of one table, by row id (tables and table dynasets).
    bool keyed = false;
    // The recordset's own copy of the definition; `fieldOfColumn` is looked up in it, so it must
    // stay unchanged once setupKeyed() has run.
    TableDef def;
    // Parallel to the result columns, with null where the definition has no such field. Filled for
    // keyed recordsets alone, which is enough because set() needs an open edit and only those can
    // start one.
    std::vector<const FieldDef*> fieldOfColumn;
    QString where;
    Params params;
    QString orderBy;
    std::optional<IndexDef> index;
    std::vector<qint64> keys;
    bool keysLoaded = false;
    std::unique_ptr<Statement> fetch;

    // Rows of a query as read at the open (dynaset over a query).
    std::vector<QVariantList> rows;

    // Forward-only.
    std::unique_ptr<Statement> stream;
    // Rows read so far, which is what recordCount() reports for a forward-only recordset.
    long visited = 0;

    // Position: on a row unless bof or eof. `pos` indexes keys or rows; -1 while a table's
    // current row is known only by its id (after a seek).
    bool bof = true;
    // Both flags true means no rows, which is also the state before anything is placed.
    bool eof = true;
    int pos = -1;
    qint64 rowid = 0;
    bool currentDeleted = false;
    QVariantList current;
    bool currentLoaded = false;

    EditMode mode = EditMode::None;
    // The row being built or changed, in column order and in stored form; while `mode` is not
    // None, field reads come from here. `dirty` runs parallel to it and marks the columns that
    // update() writes.
    QVariantList buffer;
    std::vector<bool> dirty;
    qint64 editRowid = 0;
    std::optional<qint64> lastModified;
    bool noMatch = false;

    Connection& db() const {
        if (!connection || !connection->isOpen())
            throw DaoError::objectClosed();
        return *connection;
    }

    // Also true on a row that was just deleted and on one known by its id alone, so code that
    // needs the values or `pos` must check further.
    bool onRow() const { return !bof && !eof; }

    QString quotedTable() const { return jet::quoted(def.name); }

    QString keyOrder() const {
        QStringList parts;
        if (type == RecordsetType::Table && index) {
            for (const QString& field : index->fields)
                parts.append(jet::quoted(field));
        } else if (!orderBy.isEmpty()) {
            parts.append(orderBy);
        }
        // The row id comes last to break ties: rows with equal index or sort values keep one fixed
        // order between reloads, so stepping neither skips nor repeats them.
        parts.append(QStringLiteral("rowid"));
        return parts.join(QStringLiteral(", "));
    }

    // Reads the ids in key order and replaces the old list. It leaves `pos` alone, so a caller has
    // to place the recordset again or look its row up anew.
    void loadKeys() {
        QString sql = QStringLiteral("SELECT rowid FROM %1").arg(quotedTable());
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE (%1)").arg(where);
        sql += QStringLiteral(" ORDER BY ") + keyOrder();
        auto statement = db().prepare(sql, params);
        keys.clear();
        while (statement->step())
            keys.push_back(statement->column(0).toLongLong());
        keysLoaded = true;
    }

    void ensureKeys() {
        if (!keysLoaded)
            loadKeys();
    }

    // The index of the current row once a table's keys are needed again.
    void ensurePosition() {
        // Nothing to do when the index is known. A deleted row is left out because its id is gone
        // from the keys and its `pos` already marks the gap.
        if (!keyed || !onRow() || pos >= 0 || currentDeleted)
            return;
        ensureKeys();
        auto it = std::find(keys.begin(), keys.end(), rowid);
        if (it == keys.end()) {
            // A list loaded earlier may lack a row that a seek found since, so it is read once
            // more before the row is declared deleted.
            loadKeys();
            it = std::find(keys.begin(), keys.end(), rowid);
        }
        if (it == keys.end())
            throw DaoError(ErrorNumber::RecordDeleted, QStringLiteral("Record is deleted."));
        pos = int(it - keys.begin());
    }

    // For keyed rows this counts the ids held, loading them on first use, and not the rows the
    // table has at this moment.
    long rowCount() {
        if (type == RecordsetType::ForwardOnly)
            return visited;
        if (!keyed)
            return long(rows.size());
        ensureKeys();
        return long(keys.size());
    }

    // Moves to a position and accepts ones outside the rows: below 0 lands before the first row,
    // at or past the count lands after the last. With no rows either case sets both flags. The
    // row's values are not read here; currentValues() does that on demand.
    void placeAt(int position) {
        currentLoaded = false;
        currentDeleted = false;
        const long count = rowCount();
        if (position < 0) {
            bof = true;
            eof = count == 0;
            pos = -1;
            return;
        }
        if (position >= count) {
            eof = true;
            bof = count == 0;
            pos = -1;
            return;
        }
        bof = eof = false;
        pos = position;
        if (keyed)
            rowid = keys[size_t(position)];
    }

    // Places on a row without its index, which spares reading the keys; ensurePosition() works the
    // index out if a later move needs it.
    void placeOnRowid(qint64 id) {
        bof = eof = false;
        pos = -1;
        rowid = id;
        currentLoaded = false;
        currentDeleted = false;
    }

    bool fetchRow(qint64 id, QVariantList& values) {
        // One prepared statement serves every fetch. It is reset after reading, so that it can be
        // bound again and does not keep a read open on the database. When no row has the id,
        // `values` keeps its old content.
        fetch->bind({id});
        const bool found = fetch->step();
        if (found) {
            values.clear();
            for (int i = 0; i < columns->names.size(); ++i)
                values.append(fetch->column(i));
        }
        fetch->reset();
        return found;
    }

    // The one gate for reading the current row: raises when closed, off the rows or on a deleted
    // row. A keyed row is fetched once and cached until a move or an update clears
    // `currentLoaded`. The reference points into the Impl, so copy the list before moving.
    const QVariantList& currentValues() {
        db();
        if (!onRow())
            throw DaoError::noCurrentRecord();
        if (currentDeleted)
            throw DaoError(ErrorNumber::RecordDeleted, QStringLiteral("Record is deleted."));
        if (keyed && !currentLoaded) {
            // The id came from an earlier read, and the row may have been deleted by another
            // connection since.
            if (!fetchRow(rowid, current))
                throw DaoError(ErrorNumber::RecordDeleted, QStringLiteral("Record is deleted."));
            currentLoaded = true;
        } else if (!keyed && type == RecordsetType::Dynaset) {
            return rows[size_t(pos)];
        }
        return current;
    }

    // Forward-only: reads the next row into `current`; false at the end.
    bool advanceStream() {
        if (!stream->step()) {
            stream->reset();
            return false;
        }
        current.clear();
        for (int i = 0; i < columns->names.size(); ++i)
            current.append(stream->column(i));
        ++visited;
        return true;
    }

    void requireUpdatable() const {
        if (!keyed)
            throw DaoError(ErrorNumber::ReadOnly,
                           QStringLiteral("Cannot update. Database or object is read-only."));
    }

    void requireDynaset(const char* what) const {
        if (type != RecordsetType::Dynaset)
            throw DaoError::notSupported(QLatin1String(what));
    }

    // Common start of both keyed kinds. `def` must be set before the statement is prepared, as
    // quotedTable() reads it, and the columns come from that prepared statement.
    void setupKeyed(std::shared_ptr<Connection> c, const TableDef& table) {
        connection = std::move(c);
        keyed = true;
        def = table;
        fetch = std::make_unique<Statement>(
            *connection, QStringLiteral("SELECT * FROM %1 WHERE rowid=?").arg(quotedTable()));
        columns = std::make_shared<Columns>(*fetch);
        for (const QString& name : columns->names)
            fieldOfColumn.push_back(def.field(name));
    }

    // Steps through the candidate rows from `from` in direction `step` until one matches.
    bool find(const RowPredicate& predicate, int from, int step) {
        requireDynaset("find");
        db();
        // A search abandons a pending edit even if nothing matches.
        if (mode != EditMode::None)
            mode = EditMode::None;
        Record candidate;
        candidate.m_columns = columns;
        const int count = int(rowCount());
        for (int i = from; i >= 0 && i < count; i += step) {
            if (keyed) {
                // A row that has vanished since the keys were read is passed over instead of
                // failing the search.
                if (!fetchRow(keys[size_t(i)], candidate.m_values))
                    continue;
            } else {
                candidate.m_values = rows[size_t(i)];
            }
            if (predicate(candidate)) {
                // placeAt() clears the cache, so the values already fetched are put into it
                // afterwards; the other way round they would be read a second time.
                placeAt(i);
                if (keyed) {
                    current = candidate.m_values;
                    currentLoaded = true;
                }
                noMatch = false;
                return true;
            }
        }
        // The position is left where it was, so after a failed find the recordset is still on its
        // earlier row.
        noMatch = true;
        return false;
    }
};

// --- Construction ---

Recordset::Recordset() = default;
Recordset::Recordset(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

// Entry check of the methods: after close(), or on a default-made recordset, there is no Impl and
// the call raises.
Recordset::Impl& Recordset::impl() const {
    if (!d)
        throw DaoError::objectClosed();
    return *d;
}

Recordset Recordset::table(ConnectionPtr connection, const TableDef& table) {
    auto impl = std::make_unique<Impl>();
    impl->type = RecordsetType::Table;
    impl->setupKeyed(std::move(connection), table);
    // The first row without reading every key: a table may be large and is often opened
    // only to add a row or to seek.
    const QVariant first = impl->db().lookup(
        QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 1").arg(impl->quotedTable()));
    // In an empty table the lookup gives null, and the initial state with both flags set already
    // says so.
    if (!first.isNull()) {
        impl->placeOnRowid(first.toLongLong());
        impl->pos = -1;
    }
    return Recordset(std::move(impl));
}

Recordset Recordset::tableRows(ConnectionPtr connection, const TableDef& table,
                               const QString& where, const Params& params, const QString& orderBy) {
    auto impl = std::make_unique<Impl>();
    impl->type = RecordsetType::Dynaset;
    impl->setupKeyed(std::move(connection), table);
    // The filter, its parameters and the order must be in place before loadKeys(), which builds
    // its SQL from them.
    impl->where = where;
    impl->params = params;
    impl->orderBy = orderBy;
    impl->loadKeys();
    impl->placeAt(0);
    return Recordset(std::move(impl));
}

// Reads the full result into memory at once, so later writes do not show in it. It has the type
// Dynaset and so supports the finds and backward moves, but it is not keyed: addNew(), edit() and
// deleteRecord() raise ReadOnly.
Recordset Recordset::snapshot(ConnectionPtr connection, const QString& sql, const Params& params) {
    auto impl = std::make_unique<Impl>();
    impl->type = RecordsetType::Dynaset;
    impl->connection = std::move(connection);
    auto statement = impl->db().prepare(sql, params);
    impl->columns = std::make_shared<Columns>(*statement);
    const int count = int(impl->columns->names.size());
    while (statement->step()) {
        QVariantList values;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(statement->column(i));
        impl->rows.push_back(std::move(values));
    }
    impl->placeAt(0);
    return Recordset(std::move(impl));
}

Recordset Recordset::forwardOnly(ConnectionPtr connection, const QString& sql,
                                 const Params& params) {
    auto impl = std::make_unique<Impl>();
    impl->type = RecordsetType::ForwardOnly;
    impl->connection = std::move(connection);
    impl->stream = impl->db().prepare(sql, params);
    impl->columns = std::make_shared<Columns>(*impl->stream);
    // The first row is read at the open, so a caller can test eof() before any move. Without rows
    // both flags keep their initial true.
    if (impl->advanceStream()) {
        impl->bof = impl->eof = false;
        impl->pos = 0;
    }
    return Recordset(std::move(impl));
}

// --- State ---

RecordsetType Recordset::type() const {
    return impl().type;
}

// Answers false instead of raising, both after close() and when the connection itself was closed.
bool Recordset::isOpen() const {
    return d && d->connection && d->connection->isOpen();
}

void Recordset::close() {
    d.reset();
}

bool Recordset::updatable() const {
    return impl().keyed;
}

bool Recordset::bof() const {
    impl().db();
    return d->bof;
}

bool Recordset::eof() const {
    impl().db();
    return d->eof;
}

long Recordset::recordCount() {
    Impl& r = impl();
    r.db();
    // A table is counted by the engine, which avoids loading its keys and includes rows that were
    // added after they were loaded.
    if (r.type == RecordsetType::Table)
        return long(r.db()
                        .lookup(QStringLiteral("SELECT count(*) FROM %1").arg(r.quotedTable()))
                        .toLongLong());
    return r.rowCount();
}

// --- Moves ---

void Recordset::moveFirst() {
    Impl& r = impl();
    r.db();
    r.mode = EditMode::None;
    if (r.type == RecordsetType::ForwardOnly) {
        // Allowed while still on the first row, where nothing has to be done; a row already passed
        // cannot be read again.
        if (r.visited == 1 && r.onRow())
            return;
        throw DaoError::notSupported(QStringLiteral("MoveFirst on a forward-only recordset"));
    }
    // A table reads its keys again, so rows added or removed meanwhile show; a dynaset keeps the
    // set of rows from its open.
    if (r.keyed && r.type == RecordsetType::Table)
        r.loadKeys();
    if (r.rowCount() == 0)
        throw DaoError::noCurrentRecord();
    r.placeAt(0);
}

void Recordset::moveLast() {
    Impl& r = impl();
    r.db();
    r.mode = EditMode::None;
    if (r.type == RecordsetType::ForwardOnly) {
        if (r.eof)
            throw DaoError::noCurrentRecord();
        QVariantList last = r.current;
        while (r.advanceStream())
            last = r.current;
        r.current = last;
        return;
    }
    if (r.keyed && r.type == RecordsetType::Table)
        r.loadKeys();
    const long count = r.rowCount();
    if (count == 0)
        throw DaoError::noCurrentRecord();
    r.placeAt(int(count - 1));
}

void Recordset::moveNext() {
    Impl& r = impl();
    r.db();
    r.mode = EditMode::None;
    // Stepping off the last row is no error and sets eof; the next step after that raises.
    if (r.eof)
        throw DaoError::noCurrentRecord();
    if (r.type == RecordsetType::ForwardOnly) {
        if (!r.advanceStream()) {
            r.eof = true;
            r.current.clear();
        }
        return;
    }
    if (r.bof) {
        r.placeAt(0);
        return;
    }
    r.ensurePosition();
    // deleteRecord() took the row's key out, so the following row has slid into its place. With
    // keys 4, 7, 9 and 7 deleted at position 1, the keys are 4, 9 and position 1 is already row 9.
    r.placeAt(r.currentDeleted ? r.pos : r.pos + 1);
}

void Recordset::movePrevious() {
    Impl& r = impl();
    r.db();
    r.mode = EditMode::None;
    if (r.type == RecordsetType::ForwardOnly)
        throw DaoError::notSupported(QStringLiteral("MovePrevious on a forward-only recordset"));
    if (r.bof)
        throw DaoError::noCurrentRecord();
    if (r.eof) {
        r.placeAt(int(r.rowCount()) - 1);
        return;
    }
    r.ensurePosition();
    // No special case for a deleted row: the one before it did not shift. From the first row this
    // passes -1, which sets bof.
    r.placeAt(r.pos - 1);
}

// --- Fields ---

int Recordset::fieldCount() const {
    return int(impl().columns->names.size());
}

QString Recordset::fieldName(int index) const {
    return impl().columns->names.value(index);
}

Value Recordset::operator[](const QString& name) const {
    Impl& r = impl();
    const int index = r.columns->require(name);
    if (r.mode != EditMode::None)
        return Value(r.buffer[index]);
    return Value(r.currentValues()[index]);
}

Value Recordset::operator[](int index) const {
    Impl& r = impl();
    if (r.mode != EditMode::None)
        return valueAt(r.buffer, index);
    return valueAt(r.currentValues(), index);
}

// Takes a copy of the values, so the record stays as it is when the recordset moves on. During an
// edit it holds the pending values.
Record Recordset::record() const {
    Impl& r = impl();
    Record record;
    record.m_columns = r.columns;
    record.m_values = r.mode != EditMode::None ? r.buffer : r.currentValues();
    return record;
}

// --- Editing ---

EditMode Recordset::editMode() const {
    return impl().mode;
}

void Recordset::addNew() {
    Impl& r = impl();
    r.db();
    r.requireUpdatable();
    r.buffer.clear();
    // Defaults are put in the buffer for reading but not marked dirty: the INSERT names just the
    // columns that were set and leaves the rest to the table's own defaults. The current position
    // does not change.
    for (const FieldDef* field : r.fieldOfColumn)
        r.buffer.append(field ? storedValue(field, field->defaultValue) : QVariant());
    r.dirty.assign(r.buffer.size(), false);
    r.mode = EditMode::Adding;
}

void Recordset::edit() {
    Impl& r = impl();
    r.requireUpdatable();
    // Leaves any earlier edit first, so that if reading the row raises, no half-begun edit
    // remains. The mode is set last for the same reason.
    r.mode = EditMode::None;
    r.buffer = r.currentValues();
    r.dirty.assign(r.buffer.size(), false);
    r.editRowid = r.rowid;
    r.mode = EditMode::Editing;
}

void Recordset::set(const QString& name, const QVariant& value) {
    Impl& r = impl();
    r.db();
    if (r.mode == EditMode::None)
        throw DaoError::updateWithoutEdit();
    const int index = r.columns->require(name);
    r.buffer[index] = storedValue(r.fieldOfColumn[size_t(index)], value);
    // Marked even if the value equals the old one; update() does not compare.
    r.dirty[size_t(index)] = true;
}

// Writes the dirty columns only, so a change another connection made to other columns of the row
// survives. If the statement raises, the mode and buffer stay, and the caller can correct a value
// and try again or call cancelUpdate().
void Recordset::update() {
    Impl& r = impl();
    Connection& db = r.db();
    if (r.mode == EditMode::None)
        throw DaoError::updateWithoutEdit();
    QStringList names;
    Params values;
    for (size_t i = 0; i < r.dirty.size(); ++i) {
        if (!r.dirty[i])
            continue;
        names.append(jet::quoted(r.columns->names[int(i)]));
        values.append(r.buffer[int(i)]);
    }
    if (r.mode == EditMode::Adding) {
        QString sql = QStringLiteral("INSERT INTO %1").arg(r.quotedTable());
        if (names.isEmpty())
            sql += QStringLiteral(" DEFAULT VALUES");
        else
            sql +=
                QStringLiteral(" (%1) VALUES (%2)")
                    .arg(names.join(QStringLiteral(", ")),
                         QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        db.execute(sql, values);
        const qint64 added = db.lastInsertId();
        r.lastModified = added;
        if (r.type == RecordsetType::Dynaset) {
            // The new row goes to the end, whatever the filter and sort order say. The recordset
            // does not move to it; lastModified() gives the bookmark that does.
            if (r.keysLoaded)
                r.keys.push_back(added);
        } else {
            // A table shows the new row in its index order: the keys are read again when needed.
            r.keysLoaded = false;
            r.pos = -1;
        }
    } else if (!names.isEmpty()) {
        QStringList assignments;
        for (const QString& name : names)
            assignments.append(name + QStringLiteral("=?"));
        // Must come after the column values, because the placeholder for the row id is the last
        // one in the statement.
        values.append(r.editRowid);
        const int changed = db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?")
                                           .arg(r.quotedTable(), assignments.join(u',')),
                                       values);
        if (changed == 0)
            throw DaoError(ErrorNumber::RecordDeleted, QStringLiteral("Record is deleted."));
        r.lastModified = r.editRowid;
        r.currentLoaded = false;
        // The change may have altered an index field and so the row's place. `rowid` still names
        // the row, and ensurePosition() finds its new index. A dynaset keeps its order, even if
        // the row no longer fits the filter.
        if (r.type == RecordsetType::Table) {
            r.keysLoaded = false;
            r.pos = -1;
        }
    } else {
        // An edit without a set field writes nothing, yet counts as the last modified row.
        r.lastModified = r.editRowid;
    }
    r.mode = EditMode::None;
}

void Recordset::cancelUpdate() {
    Impl& r = impl();
    if (r.mode == EditMode::None)
        throw DaoError::updateWithoutEdit();
    r.mode = EditMode::None;
}

void Recordset::deleteRecord() {
    Impl& r = impl();
    r.requireUpdatable();
    r.mode = EditMode::None;
    // Called for its checks: it raises when there is no current row or it is already deleted.
    // ensurePosition() then supplies the index that the erase below needs.
    r.currentValues();
    r.ensurePosition();
    const int changed = r.db().execute(
        QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(r.quotedTable()), {r.rowid});
    if (changed == 0)
        throw DaoError(ErrorNumber::RecordDeleted, QStringLiteral("Record is deleted."));
    r.keys.erase(r.keys.begin() + r.pos);
    // The recordset stays on the deleted row: reads raise until a move, and `pos` now marks the
    // gap that moveNext() and findNext() start from.
    r.currentDeleted = true;
    r.currentLoaded = false;
}

// --- Bookmarks ---

Bookmark Recordset::bookmark() const {
    Impl& r = impl();
    if (r.type == RecordsetType::ForwardOnly)
        throw DaoError::notSupported(QStringLiteral("bookmarks on a forward-only recordset"));
    r.currentValues();
    // A row id for a keyed recordset, which stays valid when the keys are reordered; the row's
    // index for a snapshot, whose rows do not change.
    return r.keyed ? r.rowid : r.pos;
}

void Recordset::setBookmark(Bookmark bookmark) {
    Impl& r = impl();
    r.db();
    if (r.type == RecordsetType::ForwardOnly)
        throw DaoError::notSupported(QStringLiteral("bookmarks on a forward-only recordset"));
    r.mode = EditMode::None;
    const auto invalid = [] {
        return DaoError(ErrorNumber::InvalidBookmark, QStringLiteral("Not a valid bookmark."));
    };
    if (!r.keyed) {
        if (bookmark < 0 || bookmark >= qint64(r.rows.size()))
            throw invalid();
        r.placeAt(int(bookmark));
        return;
    }
    r.ensureKeys();
    auto it = std::find(r.keys.begin(), r.keys.end(), bookmark);
    // A table looks once more, since its keys may predate the row. A dynaset does not, as its set
    // of rows is fixed apart from its own additions and deletions.
    if (it == r.keys.end() && r.type == RecordsetType::Table) {
        r.loadKeys();
        it = std::find(r.keys.begin(), r.keys.end(), bookmark);
    }
    if (it == r.keys.end())
        throw invalid();
    r.placeAt(int(it - r.keys.begin()));
}

std::optional<Bookmark> Recordset::lastModified() const {
    return impl().lastModified;
}

// --- Finds ---

bool Recordset::findFirst(const RowPredicate& predicate) {
    return impl().find(predicate, 0, 1);
}

bool Recordset::findNext(const RowPredicate& predicate) {
    Impl& r = impl();
    r.requireDynaset("find");
    // Past the end there is nothing left to search: starting at the count makes the loop end at
    // once and sets noMatch. findPrevious() does the same with -1 before the first row.
    if (r.eof)
        return r.find(predicate, int(r.rowCount()), 1);
    if (r.bof)
        return r.find(predicate, 0, 1);
    // After a delete the following row sits at `pos` itself; starting one further would miss it.
    return r.find(predicate, r.currentDeleted ? r.pos : r.pos + 1, 1);
}

bool Recordset::findLast(const RowPredicate& predicate) {
    Impl& r = impl();
    r.requireDynaset("find");
    return r.find(predicate, int(r.rowCount()) - 1, -1);
}

bool Recordset::findPrevious(const RowPredicate& predicate) {
    Impl& r = impl();
    r.requireDynaset("find");
    if (r.bof)
        return r.find(predicate, -1, -1);
    if (r.eof)
        return r.find(predicate, int(r.rowCount()) - 1, -1);
    return r.find(predicate, r.pos - 1, -1);
}

bool Recordset::noMatch() const {
    return impl().noMatch;
}

// --- Index and seek ---

void Recordset::setIndex(const QString& name) {
    Impl& r = impl();
    r.db();
    if (r.type != RecordsetType::Table)
        throw DaoError::notSupported(QStringLiteral("an index on a recordset that is no table"));
    const IndexDef* index = r.def.index(name);
    if (!index)
        throw DaoError::itemNotFound(name);
    // Set before the keys are loaded, since keyOrder() reads it. An unknown name has raised by now
    // and left the former index in use.
    r.index = *index;
    r.mode = EditMode::None;
    r.loadKeys();
    r.placeAt(0);
}

// Searches with a query of its own instead of the loaded keys, so it sees the table as it is now.
// Fewer keys than the index has fields are allowed and match on the leading fields.
bool Recordset::seek(SeekOp op, const Params& keys) {
    Impl& r = impl();
    Connection& db = r.db();
    if (r.type != RecordsetType::Table)
        throw DaoError::notSupported(QStringLiteral("Seek on a recordset that is no table"));
    if (!r.index)
        throw DaoError(ErrorNumber::NoCurrentIndex,
                       QStringLiteral("Operation invalid without a current index."));
    if (keys.isEmpty() || keys.size() > r.index->fields.size())
        throw DaoError(ErrorNumber::EngineError,
                       QStringLiteral("Seek on index '%1' takes 1 to %2 keys.")
                           .arg(r.index->name)
                           .arg(r.index->fields.size()));
    r.mode = EditMode::None;
    QStringList fields;
    for (int i = 0; i < keys.size(); ++i)
        fields.append(jet::quoted(r.index->fields[i]));
    const QString placeholders = QStringList(keys.size(), QStringLiteral("?")).join(u',');
    QString condition;
    bool descending = false;
    switch (op) {
    case SeekOp::Equal: {
        QStringList parts;
        for (const QString& field : fields)
            parts.append(field + QStringLiteral("=?"));
        condition = parts.join(QStringLiteral(" AND "));
        break;
    }
    case SeekOp::Greater:
    case SeekOp::GreaterOrEqual:
    case SeekOp::Less:
    case SeekOp::LessOrEqual: {
        const char* symbol = op == SeekOp::Greater          ? ">"
                             : op == SeekOp::GreaterOrEqual ? ">="
                             : op == SeekOp::Less           ? "<"
                                                            : "<=";
        // Going down, the nearest match is the largest one below, so the order is reversed: among
        // 1, 4 and 7, Less than 7 must find 4, where ascending order would give 1.
        descending = op == SeekOp::Less || op == SeekOp::LessOrEqual;
        // A row-value comparison goes field by field from the left. With two fields, (A,B) >=
        // (3,2) accepts (3,5) and (4,1) but not (3,1); separate conditions joined by AND would
        // wrongly drop (4,1).
        condition = QStringLiteral("(%1) %2 (%3)")
                        .arg(fields.join(u','), QLatin1String(symbol), placeholders);
        break;
    }
    }
    // Sorts by the whole index, also by fields without a key, so that of several matches the first
    // in index order is found, or the last when descending.
    QStringList order;
    for (const QString& field : r.index->fields)
        order.append(jet::quoted(field) + (descending ? QStringLiteral(" DESC") : QString()));
    order.append(descending ? QStringLiteral("rowid DESC") : QStringLiteral("rowid"));
    const QVariant found =
        db.lookup(QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3 LIMIT 1")
                      .arg(r.quotedTable(), condition, order.join(QStringLiteral(", "))),
                  keys);
    r.noMatch = found.isNull();
    if (r.noMatch) {
        // A failed seek leaves no current row: reading raises until a move or a successful seek.
        r.bof = false;
        r.eof = true;
        r.pos = -1;
        return false;
    }
    r.placeOnRowid(found.toLongLong());
    return true;
}

} // namespace tally::db
