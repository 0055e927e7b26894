#include "session/intake/PendingRecord.h"

#include "common/ProgramState.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QUuid>
#include <utility>

namespace tally {

namespace {

constexpr int kMemoPropertyType = 12;
// Between the record's bytes and each owed step.
constexpr char16_t kSeparator = u'|';
// Before the upload store's key of the record's kept items, after the owed steps.
const QString kKeptItems = QStringLiteral("kept items ");
// Before the record's key in the other stores, after the owed steps. An earlier version takes
// it for a step it does not know, and never runs it.
const QString kRecordKey = QStringLiteral("record ");

} // namespace

PendingRecord::PendingRecord(db::Database& database) : m_database(database) {
    reload();
}

void PendingRecord::reload() {
    m_bytes.clear();
    m_owed.clear();
    m_keptItems.reset();
    m_recordKey.clear();
    m_pending = false;
    std::optional<db::Property> stored = m_database.property(propertyName());
    if (!stored)
        stored = m_database.property(sharedPropertyName());
    QStringList parts = stored ? stored->value.toString().split(kSeparator) : QStringList();
    const QByteArray hex = parts.isEmpty() ? QByteArray() : parts.takeFirst().toLatin1();
    if (hex.isEmpty())
        return;
    for (const QString& part : parts) {
        bool number = false;
        const qint64 kept =
            part.startsWith(kKeptItems) ? part.mid(kKeptItems.size()).toLongLong(&number) : 0;
        if (number)
            m_keptItems = kept;
        else if (part.startsWith(kRecordKey))
            m_recordKey = part.mid(kRecordKey.size());
        else
            m_owed << part;
    }
    const QByteArray bytes = QByteArray::fromHex(hex);
    m_bytes.assign(bytes.begin(), bytes.end());
    m_pending = true;
}

QString PendingRecord::propertyName() {
    return InstancePropertyName(QStringLiteral("ReadPassPending"));
}

QString PendingRecord::sharedPropertyName() {
    return ProgramStatus.ConcurrentInstanceMode ? QStringLiteral("ReadPassPendingPA")
                                                : QStringLiteral("ReadPassPending");
}

void PendingRecord::set(const Bytes& record, const QStringList& owed,
                        std::optional<qint64> keptItems, const QString& recordKey) {
    const Bytes bytes = std::exchange(m_bytes, record);
    const QStringList steps = std::exchange(m_owed, owed);
    const std::optional<qint64> items = std::exchange(m_keptItems, keptItems);
    const QString key = std::exchange(m_recordKey, recordKey);
    try {
        write(value());
    } catch (...) {
        m_bytes = bytes;
        m_owed = steps;
        m_keptItems = items;
        m_recordKey = key;
        throw;
    }
    m_pending = true;
}

QString PendingRecord::newRecordKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void PendingRecord::writeAgain() {
    if (!m_pending)
        return;
    const db::UnsyncedCommits unsynced(m_database);
    // Emptied and written again in one transaction: the engine writes nothing for a row that
    // is given its own value.
    db::Transaction transaction(m_database);
    write(QString());
    write(value());
    transaction.commit();
}

void PendingRecord::done(const QString& step) {
    if (!m_pending || !m_owed.contains(step))
        return;
    QStringList owed = m_owed;
    owed.removeOne(step);
    {
        // As for clear(): a note of what is done, not worth a wait for the disk.
        const db::UnsyncedCommits unsynced(m_database);
        std::swap(owed, m_owed);
        try {
            write(value());
        } catch (...) {
            std::swap(owed, m_owed);
            throw;
        }
    }
}

QString PendingRecord::value() const {
    const QByteArray bytes(reinterpret_cast<const char*>(m_bytes.data()),
                           qsizetype(m_bytes.size()));
    QStringList parts{QString::fromLatin1(bytes.toHex())};
    parts += m_owed;
    if (m_keptItems)
        parts << kKeptItems + QString::number(*m_keptItems);
    if (!m_recordKey.isEmpty())
        parts << kRecordKey + m_recordKey;
    return parts.join(kSeparator);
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
    m_owed.clear();
    m_keptItems.reset();
    m_recordKey.clear();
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
