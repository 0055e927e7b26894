#pragma once

// The test that is running, run again whole in a process of its own: for what only a process's
// start or end shows (its exit, its static objects, a screen given at its start). The child finds
// `marker` set in its environment and takes the child's side; it runs this one test whatever
// share or order of the tests this run was given.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace tmtest {

// Starts `child` (its channels set up by the caller) on this test, with `marker` set to `value`
// in `environment` and `arguments` after the test's filter.
inline void
StartThisTestInAChild(QProcess& child, const char* marker, const QString& value,
                      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                      const QStringList& arguments = {}) {
    environment.insert(QLatin1String(marker), value);
    for (const char* variable : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHUFFLE"})
        environment.remove(QLatin1String(variable));
    child.setProcessEnvironment(environment);
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    child.start(
        QCoreApplication::applicationFilePath(),
        QStringList{QStringLiteral("--gtest_filter=%1.%2")
                        .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))} +
            arguments);
}

} // namespace tmtest
