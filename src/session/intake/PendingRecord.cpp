#include "session/intake/PendingRecord.h"

#include "common/ProgramState.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"

#include <QByteArray>

namespace tally {

namespace {

constexpr int kMemoPropertyType = 12;

} // namespace

PendingRecord::PendingRecord(db::Database& database) : m_database(database) {
    reload();
}

void PendingRecord::reload() {
    m_bytes.clear();
    m_pending = false;
    std::optional<db::Property> stored = m_database.property(propertyName());
    if (!stored)
        stored = m_database.property(sharedPropertyName());
    const QByteArray hex = stored ? stored->value.toString().toLatin1() : QByteArray();
    if (hex.isEmpty())
        return;
    const QByteArray bytes = QByteArray::fromHex(hex);
    m_bytes.assign(bytes.begin(), bytes.end());
    m_pending = true;
}

QString PendingRecord::propertyName() {
    return QStringLiteral("ReadPassPending.") + QString::number(OpenSession.ThisClientID) +
           (ProgramStatus.ConcurrentInstanceMode ? QStringLiteral(".PA") : QString());
}

QString PendingRecord::sharedPropertyName() {
    return ProgramStatus.ConcurrentInstanceMode ? QStringLiteral("ReadPassPendingPA")
                                                : QStringLiteral("ReadPassPending");
}

void PendingRecord::set(const Bytes& record) {
    const QByteArray bytes(reinterpret_cast<const char*>(record.data()), qsizetype(record.size()));
    write(QString::fromLatin1(bytes.toHex()));
    m_bytes = record;
    m_pending = true;
}

void PendingRecord::clear() {
    if (!m_pending)
        return;
    {
        // Safe from a kill at once, which is what the marker is for: the record it named was
        // acknowledged, and a later record of the same bytes must not pass for it after a
        // restart. The next stored record's commit, which waits for the disk, makes it safe
        // from a power loss too; a wait here for every record would cost more than storing it.
        const db::UnsyncedCommits unsynced(m_database);
        write(QString());
    }
    m_bytes.clear();
    m_pending = false;
}

void PendingRecord::write(const QString& value) {
    try {
        m_database.setProperty(propertyName(), value);
        return;
    } catch (const TmError& error) {
        // This instance's first marker in the file.
        if (error.number() != ErrorNumber::ItemNotFound)
            throw;
    }
    m_database.appendProperty({propertyName(), kMemoPropertyType, value});
}

} // namespace tally
