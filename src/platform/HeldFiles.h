#pragma once

#include "platform/FileGate.h"

#include <QString>
#include <QtGlobal>

namespace tally {

// Whether this process has the file at `path` open, under that name or any other (a link). Such
// a file is the program's own while it is open: the session database and the engine's files
// beside it, a store. Read through a descriptor of its own and closed, it loses every lock the
// process holds on it, and the scoring program sharing the session may then delete the engine's
// log under the program; replaced, it leaves the program writing to a file no longer in its
// folder. A path that names no file is not held.
bool IsHeldByThisProcess(const QString& path);
// Whether this process has the file of that device and inode open.
bool IsHeldByThisProcess(quint64 device, quint64 inode);

// Whether a descriptor of this process other than `fd` has open the regular file that `fd` has
// open: closing `fd` would then drop every lock the process holds on that file.
bool IsHeldElsewhere(int fd);
// Keeps `handle` open, out of every other count of held files, until no other descriptor of the
// process has its file open, and closes it then: for a descriptor that a road opened on a file
// the process holds (IsHeldElsewhere), whose close would drop the process's locks on the file.
void KeepOpenWhileHeld(FileHandle handle);

// Why a file this process holds open is neither read nor replaced: the one wording of every
// refusal of such a file, which names the file before it.
QString HeldFileReason();

// Raises FileInUse naming the file when this process holds it open: a file chosen to be read or
// written (an import, an export) that is one of the program's own. `source` names the operation.
void RefuseFileHeldByThisProcess(const QString& path, const QString& source);

} // namespace tally
