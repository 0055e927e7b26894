#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

namespace tmtest {
void installHarness();
}

// libdds keeps its per-thread search tables for the life of the process; when it is loaded
// through the program's library factory the leak checker finds them unreferenced at exit.
// They are libdds's own, not ours. Any test that analyses a deal loads it. libdbus keeps a
// buffer of the session bus the X server's platform opens, for a test rerun on a real display.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdds.so\nleak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Known formats for every test: dates, times and numbers as in the United States.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    tmtest::installHarness();
    return RUN_ALL_TESTS();
}
