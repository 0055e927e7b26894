#pragma once

#include "link/Bytes.h"
#include "platform/db/Database.h"

namespace tally {

// The record this instance has taken care of (stored, or copied to the dead letters) but not
// yet seen acknowledged: its data bytes, kept as a property of the session database and written
// in the same transaction as the record. When the acknowledge was lost or the program ended
// before it, the next read finds the same bytes at the head of the queue and acknowledges them
// without storing the record again. Each instance that reads the same file has its own
// property ("ReadPassPending", and "ReadPassPendingPA" for the concurrent instance).
class PendingRecord {
public:
    // Reads this instance's marker; none when the property is missing or empty.
    explicit PendingRecord(db::Database& database);
    // Reads it again: after a transaction that wrote it was rolled back.
    void reload();

    bool matches(const Bytes& record) const { return m_pending && m_bytes == record; }
    bool isSet() const { return m_pending; }

    // Marks the record pending; inside the caller's transaction, which makes it last.
    void set(const Bytes& record);
    // The record was acknowledged, or is no longer at the head of the queue.
    void clear();

    static QString propertyName();

private:
    void write(const QString& value);

    db::Database& m_database;
    Bytes m_bytes;
    bool m_pending = false;
};

} // namespace tally
