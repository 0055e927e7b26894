#pragma once

#include "link/Bytes.h"
#include "platform/db/Database.h"
#include "session/InstanceProperties.h"

#include <QStringList>
#include <optional>

namespace tally {

// The record this instance has taken care of (stored, or copied to the dead letters) but not
// yet seen acknowledged: its data bytes, kept as a property of the session database and written
// in the same transaction as the record. When the acknowledge was lost or the program ended
// before it, the next read finds the same bytes at the head of the queue and acknowledges them
// without storing the record again. Each computer and each instance on it that reads the same
// file has its own property, named with the computer's client number ("ReadPassPending.3", and
// "ReadPassPending.3.PA" for the concurrent instance), so that one reader never takes another's
// marker for its own nor clears it.
//
// The marker also names the steps the stored record is still owed outside the database (the
// deal's analysis, the deal back to the base station, the name back to the terminal), each
// struck off once done: a kill before them leaves them to the next read of the same record.
// And it names the copy of the record's items for the app that the upload store kept ahead of
// the commit: the copy is the record's only when the commit that wrote the marker took place;
// and the key under which the stores of the program's own keep what the record's steps wrote
// there (a director call and its pages), so that a step done again finds its row.
class PendingRecord {
public:
    // Reads this instance's marker; none when the property is missing or empty. While this
    // instance has never written its own, a marker of the name that earlier versions shared
    // ("ReadPassPending", "ReadPassPendingPA") is taken, so that a record pending at the upgrade
    // is not stored twice.
    explicit PendingRecord(db::Database& database);
    // Reads it again: after a transaction that wrote it was rolled back.
    void reload();

    bool matches(const Bytes& record) const { return m_pending && m_bytes == record; }
    bool isSet() const { return m_pending; }
    // The data bytes of the record marked; empty when none is.
    const Bytes& bytes() const { return m_bytes; }
    // The steps still owed, in the order they are done.
    const QStringList& owed() const { return m_owed; }
    // The upload store's key of the record's items kept ahead of its commit.
    std::optional<qint64> keptItems() const { return m_keptItems; }
    // What names the record in the stores of the program's own (IntakeRecord::key); empty in
    // a marker of an earlier version.
    const QString& recordKey() const { return m_recordKey; }

    // Marks the record pending, owed those steps (names without "|"), its items kept under
    // `keptItems`, named `recordKey` in the other stores; inside the caller's transaction,
    // which makes it last.
    void set(const Bytes& record, const QStringList& owed = {},
             std::optional<qint64> keptItems = std::nullopt, const QString& recordKey = {});
    // A new key for a record read for the first time.
    static QString newRecordKey();
    // The marker written again as it is, outside any transaction: raises what the file refuses.
    void writeAgain();
    // The step is done; outside any transaction, committed at once.
    void done(const QString& step);
    // The record was acknowledged, or is no longer at the head of the queue; outside any
    // transaction, committed at once.
    void clear();

    // This computer's and instance's marker.
    static QString propertyName();
    // The marker that earlier versions shared between computers.
    static QString sharedPropertyName();

private:
    void write(const QString& value);
    QString value() const;

    db::Database& m_database;
    Bytes m_bytes;
    QStringList m_owed;
    std::optional<qint64> m_keptItems;
    QString m_recordKey;
    bool m_pending = false;
};

} // namespace tally
