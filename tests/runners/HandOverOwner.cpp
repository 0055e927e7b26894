// tm-handover-owner: a copy that owns the pager's hand-over, in a process of its own that a
// test kills.
//
//   tm-handover-owner FOLDER
//
// Takes the owner's part in FOLDER, prints "owner" on a line of its own once it listens, and
// serves until it is killed. Exit codes: 1 it did not become the owner; 2 bad arguments.

#include "pager/PagerHandOver.h"

#include <QCoreApplication>
#include <cstdio>

using namespace tally;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: tm-handover-owner FOLDER\n");
        return 2;
    }
    PagerHandOver handOver(arguments[1]);
    if (handOver.settle() != PagerHandOver::Part::Owner || handOver.alone()) {
        std::printf("not owner\n");
        return 1;
    }
    std::printf("owner\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
