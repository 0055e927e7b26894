// tm-running-copy: whether a copy of the program runs for this user, found where the program
// keeps its single-copy lock (the same folder from every environment of the user). Prints the lock's path; ends with 0 when a copy holds it, 1 when
// none does, and 2 when this user has no private folder for the lock (a copy may then run
// unseen), saying why on standard error.

#include "platform/Paths.h"
#include "platform/RunningHold.h"

#include <cstdio>

int main() {
    const tally::RunFolder folder = tally::PrivateRunFolder();
    if (!folder.usable()) {
        std::fprintf(stderr,
                     "tm-running-copy: no private folder for the lock of the running "
                     "copy (%s)\n",
                     folder.problem.toLocal8Bit().constData());
        return 2;
    }
    const QString path = tally::SingleCopyLockPath(folder);
    std::printf("%s\n", path.toLocal8Bit().constData());
    return tally::RunningHold::held(path) ? 0 : 1;
}
