#pragma once

#include "platform/db/Database.h"

#include <QAbstractTableModel>
#include <optional>
#include <vector>

namespace tally {

// The rows of one table of a database file for a grid: read when the record source is set or
// refreshed, edited cell by cell straight into the file. Like the data control of a bound grid
// it opens a connection of its own from the file's path and closes it when told.
//
// Booleans show as check boxes, dates in the user's formats; a typed value is converted by its
// field's type, and a value the field cannot take (no number, beyond the range, too long) is
// refused with a message, the stored value unchanged. AutoNumber and binary fields are read-only.
class RawTableEditorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RawTableEditorModel(QObject* parent = nullptr);

    // Opens a connection of its own (shared) to the file `open` has open, for the record sources
    // to come; the previous one is closed.
    void setDatabase(const db::Database& open);
    QString databaseName() const { return m_path; }
    // The rows to show; read at once. Database errors go to the caller.
    void setRecordSource(const db::TableRows& rows);
    const std::optional<db::TableRows>& recordSource() const { return m_source; }
    // Reads the record source anew.
    void refresh();
    // Closes the connection; the grid is empty afterwards.
    void close();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    struct Row {
        db::Bookmark bookmark;
        QVariantList values;
    };
    const db::FieldDef* field(int column) const;
    void clearRows();
    QVariantList currentValues() const;
    void store(int row, int column, const QVariant& value);

    QString m_path;
    db::Database m_database;
    std::optional<db::TableRows> m_source;
    db::TableDef m_table;
    db::Recordset m_rows;
    QStringList m_columns;
    std::vector<Row> m_cache;
};

} // namespace tally
