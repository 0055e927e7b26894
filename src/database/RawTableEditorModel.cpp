/*
 * Feeds a table's rows to a Qt view from an in-memory cache and writes edited cells back through
 * an open dynaset. refresh() reads the whole record source, keeping each row's values together
 * with its bookmark, and data() then answers from that cache. An edit runs from setData() to
 * store(), which converts the entry by field type, returns to the row by its bookmark, updates it
 * and reads it back. Cache, column names and dynaset describe one and the same read, so
 * clearRows() drops them together. setDatabase() comes before setRecordSource(), because refresh()
 * opens the dynaset on that connection.
 */
#include "database/RawTableEditorModel.h"

#include "database/DateTimeEntry.h"
#include "database/EditorMessages.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"

#include <QDateTime>
#include <QLocale>

namespace tally {

namespace {

using db::FieldType;

TmError typeMismatch(const QString& text, const db::FieldDef& field) {
    return TmError(ErrorNumber::TypeMismatch,
                   QStringLiteral("'%1' is not a value for the field %2").arg(text, field.name));
}

// Tries the default locale's number format first and falls back to IsNumeric and NumberFromText;
// text that neither route accepts ends as a type mismatch naming the field.
double numberEntry(const QString& text, const db::FieldDef& field) {
    bool ok = false;
    const double number = QLocale().toDouble(text, &ok);
    if (ok)
        return number;
    if (!IsNumeric(text))
        throw typeMismatch(text, field);
    return NumberFromText(text);
}

// The value to store for what the user typed into a cell of the field.
QVariant storedValue(const db::FieldDef& field, const QVariant& entry) {
    if (field.type == FieldType::Boolean)
        return entry.toBool();
    const QString text = entry.toString();
    // Text is stored exactly as typed, so a cleared text cell holds an empty string, while a blank
    // entry in the types below becomes null.
    if (field.type == FieldType::Text || field.type == FieldType::Memo)
        return text;
    if (text.trimmed().isEmpty())
        return QVariant();
    switch (field.type) {
    case FieldType::Byte: {
        // Rounding comes before the range check: 255.4 becomes 255 and is stored, while 255.6
        // becomes 256 and overflows.
        const double number = RoundHalfEven(numberEntry(text, field));
        if (number < 0 || number > 255)
            throw TmError(ErrorNumber::Overflow, QStringLiteral("Overflow"));
        return int(number);
    }
    case FieldType::Integer:
        return ToInt16(numberEntry(text, field));
    case FieldType::Long:
        return ToInt32(numberEntry(text, field));
    case FieldType::Date: {
        if (const auto date = ParseUserDate(text))
            return QDateTime(*date, QTime(0, 0));
        if (const auto time = ParseUserTime(text))
            return *time; // a time of day alone: the fraction of day 0
        // Splits at the first space only, so in "3/4/2024 10:30 PM" the time part keeps its own
        // space. A date that itself contains spaces is matched only by the whole-text attempt
        // above.
        const int space = text.trimmed().indexOf(QLatin1Char(' '));
        if (space > 0) {
            const auto date = ParseUserDate(text.trimmed().left(space));
            const auto time = ParseUserTime(text.trimmed().mid(space + 1));
            if (date && time)
                return QDateTime(*date, *time);
        }
        throw typeMismatch(text, field);
    }
    // Types not named above are stored as a double. Binary fields do not get this far, since
    // flags() never marks them editable.
    default:
        return numberEntry(text, field);
    }
}

} // namespace

RawTableEditorModel::RawTableEditorModel(QObject* parent) : QAbstractTableModel(parent) {}

// The record source survives the close, so a refresh() after this reads the same table from the
// new file. If openAgain() throws, the model stays empty, though the path already names the new
// file.
void RawTableEditorModel::setDatabase(const db::Database& open) {
    close();
    m_path = open.name();
    m_database = open.openAgain();
}

void RawTableEditorModel::setRecordSource(const db::TableRows& rows) {
    m_source = rows;
    refresh();
}

void RawTableEditorModel::clearRows() {
    m_cache.clear();
    m_columns.clear();
    m_rows = db::Recordset();
}

void RawTableEditorModel::refresh() {
    beginResetModel();
    clearRows();
    try {
        if (m_source) {
            m_table = m_database.tableDef(m_source->table);
            m_rows = m_database.openDynaset(*m_source);
            for (int i = 0; i < m_rows.fieldCount(); ++i)
                m_columns << m_rows.fieldName(i);
            for (; !m_rows.eof(); m_rows.moveNext())
                m_cache.push_back({m_rows.bookmark(), currentValues()});
        }
    } catch (...) {
        // A read that fails halfway must not leave some of the rows showing. The reset is ended on
        // this path too, or attached views would stay in the middle of it.
        clearRows();
        endResetModel();
        throw;
    }
    endResetModel();
}

void RawTableEditorModel::close() {
    beginResetModel();
    clearRows();
    m_database = db::Database();
    endResetModel();
}

// Lists the values in the field order refresh() uses for the column names, so one column number
// serves both.
QVariantList RawTableEditorModel::currentValues() const {
    QVariantList values;
    for (int i = 0; i < m_rows.fieldCount(); ++i)
        values << m_rows[i].variant();
    return values;
}

// Gives null for a column out of range, so callers test the result before using it.
const db::FieldDef* RawTableEditorModel::field(int column) const {
    return column >= 0 && column < m_columns.size() ? m_table.field(m_columns[column]) : nullptr;
}

int RawTableEditorModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_cache.size());
}

int RawTableEditorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RawTableEditorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= m_cache.size())
        return {};
    const db::Value value(m_cache[size_t(index.row())].values.value(index.column()));
    const db::FieldDef* def = field(index.column());
    const FieldType type = def ? def->type : FieldType::Text;
    if (type == FieldType::Boolean) {
        // Boolean cells answer the check state alone; with display text as well, the view would
        // draw a word beside the box.
        if (role == Qt::CheckStateRole)
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (type == FieldType::Date)
        return DateTimeValueText(value);
    if (type == FieldType::Binary || type == FieldType::LongBinary)
        return value.isNull() ? QString() : QStringLiteral("(binary)");
    return value.toText();
}

QVariant RawTableEditorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_columns.value(section);
    return section + 1;
}

Qt::ItemFlags RawTableEditorModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const db::FieldDef* def = field(index.column());
    if (!def || def->autoIncrement || def->type == FieldType::Binary ||
        def->type == FieldType::LongBinary)
        return flags;
    if (def->type == FieldType::Boolean)
        return flags | Qt::ItemIsUserCheckable;
    return flags | Qt::ItemIsEditable;
}

bool RawTableEditorModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Passing this test also proves that field() is not null for the column, which the
    // dereferences below and in store() rely on.
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const bool check = role == Qt::CheckStateRole;
    if (check != (field(index.column())->type == FieldType::Boolean) ||
        (!check && role != Qt::EditRole))
        return false;
    try {
        store(index.row(), index.column(), check ? QVariant(value.toInt() == Qt::Checked) : value);
    } catch (const TmError& error) {
        // A failure after edit() leaves the dynaset in edit mode, which has to be cancelled before
        // the next edit. A failed conversion happens before edit(), so there is nothing to cancel
        // then.
        if (m_rows.isOpen() && m_rows.editMode() != db::EditMode::None)
            m_rows.cancelUpdate();
        ReportEditorError(error);
        return false;
    }
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

void RawTableEditorModel::store(int row, int column, const QVariant& value) {
    Row& cached = m_cache[size_t(row)];
    const db::FieldDef& def = *field(column);
    // Converted before the dynaset is touched, so a refused entry neither moves it nor starts an
    // edit.
    const QVariant stored = storedValue(def, value);
    m_rows.setBookmark(cached.bookmark);
    m_rows.edit();
    m_rows.set(m_columns[column], stored);
    m_rows.update();
    // Reads the row back instead of caching the typed value, so the grid shows what the dynaset
    // now holds, in the other columns too.
    cached.values = currentValues();
}

} // namespace tally
