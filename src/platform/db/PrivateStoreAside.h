#pragma once

#include "platform/Error.h"
#include "platform/db/Database.h"

#include <functional>
#include <optional>

namespace tally::db {

// Where the store `file` ("DeadLetters.db") of the program's own is kept: in the data folder, or,
// where the program has no data folder of this user's alone (none can be made, or others may
// write in it, said once in a box), in memory for as long as the program runs, under the name
// `file` followed by " (in memory only)". Never raises: a store is kept either way.
QString PrivateStorePath(const QString& file);
// Whether the store at `path` is kept in memory (PrivateStorePath).
bool KeptInMemory(const QString& path);

// A store of the program's own beside the session (dead letters, waiting uploads): opened, or
// made when missing or left empty by a creation cut short, with `tables` created where missing
// and the fields a table lacks (a store an earlier version made) appended, under the write lock,
// so that a second instance opening it at the same time waits and then finds them. The file and
// the engine's files beside it are the user's alone, narrowed through descriptors before the
// engine opens them. Refused (75) in a folder that is not this user's alone (OwnFolderProblem).
// A store kept in memory is opened there, its tables made as in a new file.
// The one road to a store: openPrivateStoreOrSetAside below, which also refuses links.
Database openPrivateStore(const QString& path, const std::vector<TableDef>& tables);

// A private store as openPrivateStore opens it. One that cannot be read (not SQLite, cut
// short) is first moved aside, with the engine's log and index files beside it, under
// "<name>.unreadable-<time>", and a fresh one made: `setAsideTo` names where, `unreadable` why.
struct OpenedPrivateStore {
    Database database;
    QString setAsideTo;
    // Why the store was moved aside: it could not be read, or not written.
    std::optional<TmError> setAsideFor;
    // The layout of a store written by a newer version of the program, moved aside untouched.
    std::optional<int> newerLayout;
    // Why the store was no file of its own (a symbolic link, or a file with other names, in its
    // place or beside it): those names were moved aside as they are, and never opened.
    QString linked;

    // The line that says the store was moved aside and why; for the caller's log.
    QString setAsideNotice(const QString& path) const;
};

// The layout of a store whose tables change in ways that added fields alone do not make: its
// number is kept in the store's property "Layout" (a store without it has layout 0, the one
// before the numbering).
struct StoreLayout {
    int current = 0;
    // Brings the store's rows from the layout `from` up to `current`, inside the transaction that
    // then sets the number; the tables already have every field (a new one empty).
    std::function<void(Database& database, int from)> upgrade;
};

// Raises what openPrivateStore raises for a store that can be read and written, and for one
// that cannot be moved aside (naming where it was to go): a store in a folder that cannot be
// written stays where it is.
OpenedPrivateStore openPrivateStoreOrSetAside(const QString& path,
                                              const std::vector<TableDef>& tables);
// The same for a store of numbered layouts. One of an earlier layout is upgraded; one of a later
// layout, written by a newer version of the program, is moved aside as it is, with the engine's
// files beside it, under "<name>.newer-<time>" (`newerLayout` then holds its layout), and a fresh
// one made: that version finds it there, and this one writes nothing into it.
OpenedPrivateStore openPrivateStoreOrSetAside(const QString& path,
                                              const std::vector<TableDef>& tables,
                                              const StoreLayout& layout);

} // namespace tally::db
