#pragma once

// Small helpers on the session database that nearly every subsystem uses, and the registration
// of this computer as a client. Most of them turn the failures that mean "not there" or "not
// now" (a closed database, a missing row or property, a locked row) into a plain result (false,
// 0, empty), and callers rely on that. A full disk, an I/O error or a damaged file is never such
// an answer: it reaches the caller. IndexExists, GetClientID and RegisterClient let every error
// through.

#include "platform/db/Database.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

namespace tally {

// True when the database has a table of that name (case does not matter); false for a closed
// database.
bool TableExists(db::Database& database, const QString& tableName);
// True when the table definition has a field of that name.
bool FieldExists(const db::TableDef& table, const QString& fieldName);
// True when one of the table definition's indexes has that name, compared without regard to case.
bool IndexExists(const db::TableDef& table, const QString& indexName);

// The number of rows: moves to the last row and back to the first (a recordset that has rows is
// left on its first one) and reads the count; 0 for a closed recordset.
int32_t GetRecordCount(db::Recordset& recordset);

// Edits the current row, sets the field and stores the row; false when the row cannot take the
// value (no current row, no such field, a value the field refuses, a read-only recordset, a
// locked row), the row then unchanged.
bool SetFieldValue(db::Recordset& recordset, const QString& fieldName, const QVariant& value);

// Appends a user-defined database property. An existing property keeps its value, and a file
// that cannot be written now goes without it. `type` is the data-access type code (3 for
// Integer).
void AddDatabaseProperty(db::Database& database, const QString& name, int type,
                         const QVariant& value);
// The property's value; an empty (null) value when the database has no such property or is
// closed.
QVariant GetDatabaseProperty(db::Database& database, const QString& name);

// True while the session file still exists where it was opened and its ReceivedData table can
// be opened; false otherwise, whatever the database's failure.
bool IsSessionDatabaseReadable(db::Database& sessionDatabase);

// IsSessionDatabaseReadable for a check before every record of a read pass: the full check the
// first time, then again only when the path no longer names the file last found readable as it
// was (its device, inode, size or modification time changed) or names nothing. So a file removed
// or renamed away is seen at the next record, while an unchanged one costs one stat().
class SessionFileCheck {
public:
    explicit SessionFileCheck(db::Database& sessionDatabase) : m_database(sessionDatabase) {}

    bool readable();

private:
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Identity&) const = default;
    };
    std::optional<Identity> identity() const;

    db::Database& m_database;
    std::optional<Identity> m_readable;
};

// A computer's name as Clients.Computer holds it: cut to the field's width, so that a host name
// longer than the scoring program made the field is registered and found again all the same.
QString ClientComputerName(db::Database& database, const QString& computerName);
// Clients.ID of the first row whose Computer equals the name (as ClientComputerName gives it) as
// the database compares text (case does not matter); 0 when there is none. Errors go to the
// caller, and so does an ID too large for a 16-bit client number (overflow, 6).
int16_t GetClientID(db::Database& sessionDatabase, const QString& computerName);
// Adds a Clients row with only Computer set to this computer's name (as ClientComputerName gives
// it); the database gives its ID.
void RegisterClient(db::Database& database);

} // namespace tally
