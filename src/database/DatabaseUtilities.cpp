#include "database/DatabaseUtilities.h"

#include "common/FileHelpers.h"

#include <QFileInfo>

namespace tally {

bool TableExists(db::Database& database, const QString& tableName) {
    try {
        return database.hasTable(tableName);
    } catch (const std::exception&) {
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
    // An empty recordset has no row to move to: those errors are expected.
    try {
        recordset.moveLast();
    } catch (const std::exception&) {
    }
    try {
        recordset.moveFirst();
    } catch (const std::exception&) {
    }
    try {
        return int32_t(recordset.recordCount());
    } catch (const std::exception&) {
        return 0;
    }
}

bool SetFieldValue(db::Recordset& recordset, const QString& fieldName, const QVariant& value) {
    try {
        recordset.edit();
        recordset.set(fieldName, value);
        recordset.update();
        return true;
    } catch (const std::exception&) {
        try {
            if (recordset.editMode() != db::EditMode::None)
                recordset.cancelUpdate();
        } catch (const std::exception&) {
        }
        return false;
    }
}

void AddDatabaseProperty(db::Database& database, const QString& name, int type,
                         const QVariant& value) {
    try {
        database.appendProperty({name, type, value});
    } catch (const std::exception&) {
        // An existing property keeps its value; callers rely on that.
    }
}

QVariant GetDatabaseProperty(db::Database& database, const QString& name) {
    try {
        if (const auto property = database.property(name))
            return property->value;
    } catch (const std::exception&) {
    }
    return {};
}

bool IsSessionDatabaseReadable(db::Database& sessionDatabase) {
    try {
        if (!QFileInfo(sessionDatabase.name()).isFile())
            return false;
        db::Recordset results = sessionDatabase.openTable(QStringLiteral("ReceivedData"));
        results.close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int16_t GetClientID(db::Database& sessionDatabase, const QString& computerName) {
    db::Recordset clients = sessionDatabase.openDynaset(db::TableRows{
        QStringLiteral("Clients"), QStringLiteral(R"("Computer"=?)"), {computerName}});
    return clients.eof() ? 0 : clients[QStringLiteral("ID")].toInt16();
}

void RegisterClient(db::Database& database) {
    db::Recordset clients = database.openTable(QStringLiteral("Clients"));
    clients.addNew();
    clients.set(QStringLiteral("Computer"), GetLocalComputerName());
    clients.update();
}

} // namespace tally
