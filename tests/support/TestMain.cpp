#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

namespace tmtest {
void installHarness();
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
