#pragma once

#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "support/TestHarness.h"

#include <QString>
#include <exception>

namespace dbtest {

inline QString path(const QString& name = QStringLiteral("test.tsd")) {
    return tmtest::tempRoot() + u'/' + name;
}

// The data-access number of the error that `action` raises; 0 when it raises none.
template <typename F> long errorOf(F&& action) {
    try {
        action();
    } catch (const tally::TmError& error) {
        return error.number();
    }
    return 0;
}

// A new database with the table Items(ID AutoNumber, Name Text(10), Qty Integer, Done Boolean,
// Stamp Date/Time) and a unique index NameIndex on Name.
inline tally::db::Database itemsDatabase(const QString& file = path()) {
    using namespace tally::db;
    Database db = Database::create(file);
    TableDef items{
        QStringLiteral("Items"),
        {FieldDef::autoNumber(QStringLiteral("ID")), FieldDef::text(QStringLiteral("Name"), 10),
         FieldDef::integer(QStringLiteral("Qty")), FieldDef::boolean(QStringLiteral("Done")),
         FieldDef::date(QStringLiteral("Stamp"))},
        {IndexDef{QStringLiteral("NameIndex"), {QStringLiteral("Name")}, true}}};
    db.createTable(items);
    return db;
}

inline void addItem(tally::db::Database& db, const QString& name, int qty) {
    db.execute(QStringLiteral(R"(INSERT INTO "Items" ("Name", "Qty") VALUES (?, ?))"), {name, qty});
}

} // namespace dbtest
