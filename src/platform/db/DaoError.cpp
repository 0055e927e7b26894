#include "platform/db/DaoError.h"

namespace tally::db {

DaoError DaoError::noCurrentRecord() {
    return {DaoErrorNumber::NoCurrentRecord, QStringLiteral("No current record.")};
}

DaoError DaoError::itemNotFound(const QString& item) {
    return {DaoErrorNumber::ItemNotFound,
            QStringLiteral("Item not found in this collection: '%1'.").arg(item)};
}

DaoError DaoError::notSupported(const QString& what) {
    return {DaoErrorNumber::NotSupported,
            QStringLiteral("Operation is not supported for this type of object (%1).").arg(what)};
}

DaoError DaoError::updateWithoutEdit() {
    return {DaoErrorNumber::UpdateWithoutEdit,
            QStringLiteral("Update or CancelUpdate without AddNew or Edit.")};
}

DaoError DaoError::objectClosed() {
    return {DaoErrorNumber::ObjectClosed, QStringLiteral("Object invalid or no longer set.")};
}

} // namespace tally::db
