#include "LaptopScreen.h"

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
    file.close();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kRerunMarker), QStringLiteral("1"));
    // The one test runs whole in the child, whatever part of the tests this run was given.
    for (const char* shardVariable : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"})
        environment.remove(QLatin1String(shardVariable));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name())),
                 QStringLiteral("-platform"), QStringLiteral("offscreen:configfile=") + config});
    ASSERT_TRUE(child.waitForFinished(600000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace tmtest
