#pragma once

#include "platform/Error.h"
#include "platform/db/Database.h"

#include <optional>

namespace tally::db {

// A private store as openPrivateStore opens it. One that cannot be read (not SQLite, cut
// short), or that can be read but not written (a read-only or immutable file), is first moved
// aside, with the engine's log and index files beside it, under "<name>.unreadable-<time>" or
// "<name>.unwritable-<time>", and a fresh one made: `setAsideTo` names where, `setAsideFor` why.
struct OpenedPrivateStore {
    Database database;
    QString setAsideTo;
    std::optional<TmError> setAsideFor;

    // The line that says the store was moved aside; for the caller's log.
    QString setAsideNotice(const QString& path) const;
};

// Raises what openPrivateStore raises for a store that can be read and written, and for one
// that cannot be moved aside (naming where it was to go): a store in a folder that cannot be
// written stays where it is.
OpenedPrivateStore openPrivateStoreOrSetAside(const QString& path,
                                              const std::vector<TableDef>& tables);

} // namespace tally::db
