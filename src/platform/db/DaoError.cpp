/*
 * Pairs each recurring database error's number with its text; the functions only return the error,
 * so the caller must throw it, as `Database::queryDef` does.
 */
#include "platform/db/DaoError.h"

namespace tally::db {

DaoError DaoError::noCurrentRecord() {
    return {ErrorNumber::NoCurrentRecord, QStringLiteral("No current record.")};
}

DaoError DaoError::itemNotFound(const QString& item) {
    return {ErrorNumber::ItemNotFound,
            QStringLiteral("Item not found in this collection: '%1'.").arg(item)};
}

// `what` lands inside the parentheses, so pass a phrase, not a sentence: `openTable` gives "a
// table-type recordset on the query '...'".
DaoError DaoError::notSupported(const QString& what) {
    return {ErrorNumber::NotSupported,
            QStringLiteral("Operation is not supported for this type of object (%1).").arg(what)};
}

DaoError DaoError::updateWithoutEdit() {
    return {ErrorNumber::UpdateWithoutEdit,
            QStringLiteral("Update or CancelUpdate without AddNew or Edit.")};
}

// Covers a connection that was never set as well as a closed one: `Database::connection()` throws
// it for both.
DaoError DaoError::objectClosed() {
    return {ErrorNumber::ObjectClosed, QStringLiteral("Object invalid or no longer set.")};
}

} // namespace tally::db
