/*
 * Field and index lookups share one linear scan of the definition's vectors, in which the first
 * match wins.
 */
#include "platform/db/Schema.h"

namespace tally::db {

namespace {
// The result points into the vector itself, so adding or removing items can leave it dangling.
template <typename T> const T* findByName(const std::vector<T>& items, const QString& name) {
    for (const T& item : items)
        if (item.name.compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}
} // namespace

const FieldDef* TableDef::field(const QString& fieldName) const {
    return findByName(fields, fieldName);
}

const IndexDef* TableDef::index(const QString& indexName) const {
    return findByName(indexes, indexName);
}

} // namespace tally::db
