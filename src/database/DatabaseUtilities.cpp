#include "database/DatabaseUtilities.h"

#include "common/FileHelpers.h"
#include "platform/db/DaoError.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <span>
#include <sys/stat.h>

namespace tally {

namespace {

// The failures that mean "not there" or "not now" to these helpers: they give the failure result.
// Anything else (a full disk, an I/O error, a damaged file) reaches the caller, who must not take
// it for an answer.
bool isExpected(const TmError& error, std::span<const long> numbers) {
    return std::find(numbers.begin(), numbers.end(), error.number()) != numbers.end();
}

// No database object, or one that was closed.
constexpr long NoObject[] = {ErrorNumber::ObjectClosed};

// An empty recordset has no row to move to, and a forward-only one cannot move back.
constexpr long NoMove[] = {ErrorNumber::ObjectClosed, ErrorNumber::NoCurrentRecord,
                           ErrorNumber::NotSupported};

// A row that cannot take the value now: no current row, no such field, a value the field
// refuses, a recordset that is read-only, a row that is locked or gone.
constexpr long RowRefusesValue[] = {
    ErrorNumber::ObjectClosed,  ErrorNumber::NoCurrentRecord, ErrorNumber::UpdateWithoutEdit,
    ErrorNumber::ItemNotFound,  ErrorNumber::FieldTooSmall,   ErrorNumber::DuplicateKey,
    ErrorNumber::FieldRequired, ErrorNumber::ReadOnly,        ErrorNumber::RecordDeleted,
    ErrorNumber::Locked,        ErrorNumber::Overflow,        ErrorNumber::TypeMismatch};

// A property that is there already, or a file that cannot be written now.
constexpr long PropertyNotAdded[] = {ErrorNumber::NameExists, ErrorNumber::ObjectClosed,
                                     ErrorNumber::ReadOnly, ErrorNumber::Locked};

} // namespace

bool TableExists(db::Database& database, const QString& tableName) {
    try {
        return database.hasTable(tableName);
    } catch (const TmError& error) {
        if (!isExpected(error, NoObject))
            throw;
        return false;
    }
}

bool FieldExists(const db::TableDef& table, const QString& fieldName) {
    return table.field(fieldName) != nullptr;
}

bool IndexExists(const db::TableDef& table, const QString& indexName) {
    for (const db::IndexDef& index : table.indexes)
        if (index.name.toLower() == indexName.toLower())
            return true;
    return false;
}

int32_t GetRecordCount(db::Recordset& recordset) {
    for (const auto move : {&db::Recordset::moveLast, &db::Recordset::moveFirst}) {
        try {
            (recordset.*move)();
        } catch (const TmError& error) {
            if (!isExpected(error, NoMove))
                throw;
        }
    }
    try {
        return int32_t(recordset.recordCount());
    } catch (const TmError& error) {
        if (!isExpected(error, NoObject))
            throw;
        return 0;
    }
}

bool SetFieldValue(db::Recordset& recordset, const QString& fieldName, const QVariant& value) {
    try {
        recordset.edit();
        recordset.set(fieldName, value);
        recordset.update();
        return true;
    } catch (const TmError& error) {
        try {
            if (recordset.editMode() != db::EditMode::None)
                recordset.cancelUpdate();
        } catch (const TmError&) {
            // The row is left as it was either way.
        }
        if (!isExpected(error, RowRefusesValue))
            throw;
        return false;
    }
}

void AddDatabaseProperty(db::Database& database, const QString& name, int type,
                         const QVariant& value) {
    try {
        database.appendProperty({name, type, value});
    } catch (const TmError& error) {
        // An existing property keeps its value; callers rely on that. A file that cannot be
        // written now goes without the property.
        if (!isExpected(error, PropertyNotAdded))
            throw;
    }
}

QVariant GetDatabaseProperty(db::Database& database, const QString& name) {
    try {
        if (const auto property = database.property(name))
            return property->value;
    } catch (const TmError& error) {
        if (!isExpected(error, NoObject))
            throw;
    }
    return {};
}

bool IsSessionDatabaseReadable(db::Database& sessionDatabase) {
    // Any failure of the database is the answer here: the file cannot be read.
    try {
        if (!QFileInfo(sessionDatabase.name()).isFile())
            return false;
        db::Recordset results = sessionDatabase.openTable(QStringLiteral("ReceivedData"));
        results.close();
        return true;
    } catch (const TmError&) {
        return false;
    }
}

std::optional<SessionFileCheck::Identity> SessionFileCheck::identity() const {
    struct stat file {};
    if (::stat(QFile::encodeName(m_database.name()).constData(), &file) != 0 ||
        !S_ISREG(file.st_mode))
        return std::nullopt;
    return Identity{quint64(file.st_dev), quint64(file.st_ino), qint64(file.st_size),
                    qint64(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec};
}

bool SessionFileCheck::readable() {
    if (!m_database.isOpen()) {
        m_readable.reset();
        return false;
    }
    const std::optional<Identity> now = identity();
    if (now && now == m_readable)
        return true;
    m_readable.reset();
    if (!now || !IsSessionDatabaseReadable(m_database))
        return false;
    m_readable = now;
    return true;
}

QString ClientComputerName(db::Database& database, const QString& computerName) {
    const db::TableDef clients = database.tableDef(QStringLiteral("Clients"));
    const db::FieldDef* computer = clients.field(QStringLiteral("Computer"));
    if (!computer || computer->type != db::FieldType::Text)
        return computerName;
    return computerName.left(computer->textSize());
}

int16_t GetClientID(db::Database& sessionDatabase, const QString& computerName) {
    db::Recordset clients = sessionDatabase.openDynaset(
        db::TableRows{QStringLiteral("Clients"),
                      QStringLiteral(R"("Computer"=?)"),
                      {ClientComputerName(sessionDatabase, computerName)}});
    return clients.eof() ? 0 : clients[QStringLiteral("ID")].toInt16();
}

void RegisterClient(db::Database& database) {
    const QString computer = ClientComputerName(database, GetLocalComputerName());
    db::Recordset clients = database.openTable(QStringLiteral("Clients"));
    clients.addNew();
    clients.set(QStringLiteral("Computer"), computer);
    clients.update();
}

} // namespace tally
