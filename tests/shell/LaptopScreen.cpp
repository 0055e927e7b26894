/*
 * Checks whether the primary screen has the laptop's size and, if not, lets a test run itself
 * again in a child process. The parent writes a JSON screen description, passes its path to the
 * child's offscreen platform, waits, and turns the child's result into its own expectations.
 */
#include "LaptopScreen.h"

#include "support/ChildTest.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <gtest/gtest.h>

namespace tmtest {

namespace {

// Set for the process that reruns a test, so that it never starts one in its turn.
constexpr char kRerunMarker[] = "TM_LAPTOP_SCREEN_RERUN";

} // namespace

bool onLaptopScreen() {
    return QGuiApplication::primaryScreen()->size() == kLaptopScreen;
}

void rerunOnLaptopScreen() {
    // Reached in the child only if the configured screen did not take effect; FAIL returns here,
    // before another process starts.
    if (qEnvironmentVariableIsSet(kRerunMarker))
        FAIL() << "the rerun's screen is " << QGuiApplication::primaryScreen()->size().width()
               << " x " << QGuiApplication::primaryScreen()->size().height()
               << ", not the laptop's screen it was started with";
    const QString config = tempRoot() + QStringLiteral("/laptop-screen.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << config.toStdString();
    file.write(QStringLiteral(R"({"screens": [{"name": "Laptop", "x": 0, "y": 0, "width": %1,
                                 "height": %2, "logicalDpi": 96}]})")
                   .arg(kLaptopScreen.width())
                   .arg(kLaptopScreen.height())
                   .toUtf8());
    // Flushes the buffered JSON to disk before the child reads it.
    file.close();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    StartThisTestInAChild(
        child, kRerunMarker, QStringLiteral("1"), QProcessEnvironment::systemEnvironment(),
        {QStringLiteral("-platform"), QStringLiteral("offscreen:configfile=") + config});
    // Waits up to ten minutes (600000 ms).
    ASSERT_TRUE(child.waitForFinished(600000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 also results when no test ran or it was skipped, so the output must report one
    // pass.
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace tmtest
