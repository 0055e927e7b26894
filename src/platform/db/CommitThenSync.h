#pragma once

#include "platform/Error.h"
#include "platform/db/Database.h"

#include <functional>
#include <optional>

namespace tally::db {

// A write whose commit and whose wait for the disk are told apart, for the stores of the
// program's own. `write` runs its statements (or its one transaction) with their commits' sync
// held back; what it raises reaches the caller, and then it committed nothing (a write of
// several statements outside a transaction keeps those before the one that failed). The sync
// follows through the disk's door, and its failure is handed back rather than raised: what
// `write` committed is in the file, for every later reader, only not confirmed on the disk. The
// caller takes it as written and never writes it again; the next commit's sync, which covers
// every frame of the log, confirms it.
[[nodiscard]] std::optional<TmError> CommitThenSync(Database& database,
                                                    const std::function<void()>& write);

} // namespace tally::db
