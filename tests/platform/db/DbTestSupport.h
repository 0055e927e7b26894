#pragma once

#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "support/TestHarness.h"

#include <QFile>
#include <QString>
#include <exception>
#include <sqlite3.h>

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

inline QByteArray fileBytes(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// A closed items database of 400 rows with one of its table pages overwritten: the schema reads,
// the rows do not. With `rollbackJournal` the file is in the journal mode that other programs
// keep rather than in this layer's write-ahead log.
inline void damagedDatabase(const QString& file, bool rollbackJournal = false) {
    {
        tally::db::Database db = itemsDatabase(file);
        for (int i = 0; i < 400; ++i)
            addItem(db, QStringLiteral("n%1").arg(i), i);
    }
    if (rollbackJournal) {
        sqlite3* db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    QFile out(file);
    if (!out.open(QIODevice::ReadWrite) || out.size() <= 4 * 4096)
        throw std::runtime_error("the items database is smaller than expected");
    out.seek(3 * 4096);
    out.write(QByteArray(4096, '\x5a'));
}

} // namespace dbtest
