/*
 * Keeps one record's bytes in memory and as hex text in a database property. Reading tries the
 * property named for this client first and the shared name second, while writing touches only the
 * client's own. Both set and clear write to the database before they change the members, and
 * reload rebuilds the members from what is stored.
 */
#include "session/PendingRecord.h"

#include "common/ProgramState.h"
#include "database/SessionHandle.h"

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
    // An own property that exists but is empty counts as found, so a cleared marker is not revived
    // from the shared name.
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
    // Client 3 gets ReadPassPending.3, or ReadPassPending.3.PA in concurrent mode.
    return QStringLiteral("ReadPassPending.") + QString::number(Session.ThisClientID) +
           (Program.ConcurrentInstanceMode ? QStringLiteral(".PA") : QString());
}

QString PendingRecord::sharedPropertyName() {
    return Program.ConcurrentInstanceMode ? QStringLiteral("ReadPassPendingPA")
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
    // A marker read from the shared name stays stored there; the empty own property hides it from
    // the next reload.
    write(QString());
    m_bytes.clear();
    m_pending = false;
}

void PendingRecord::write(const QString& value) {
    if (m_database.property(propertyName()))
        m_database.setProperty(propertyName(), value);
    else
        m_database.appendProperty({propertyName(), kMemoPropertyType, value});
}

} // namespace tally
