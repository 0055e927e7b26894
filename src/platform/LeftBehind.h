#pragma once

#include <QString>
#include <sys/types.h>

namespace tally {

// A file or folder the program makes for a while only (a new file beside its target, a private
// copy) carries the number of the process that made it: "<prefix><pid>-XXXXXX". What a process
// killed meanwhile left is then known as the program's own, and a running process's is not
// taken from under it.

// The name for a new one of this process after `prefix`, its last six characters the
// placeholder QTemporaryDir and QTemporaryFile fill, or `random` when given.
QString NameOfThisProcess(const QString& prefix, const QString& random = QStringLiteral("XXXXXX"));

// Six random letters and digits, for `random` above.
QString RandomCharacters();

// The process that made the one named `name`, when the name is `prefix`, a process number, "-"
// and six letters or digits; 0 otherwise.
pid_t MakerOfName(const QString& name, const QString& prefix);

// Whether no process of that number runs any more.
bool HasProcessEnded(pid_t pid);

} // namespace tally
