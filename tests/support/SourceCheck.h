#pragma once

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>
#include <utility>

namespace tmtest {

// Runs one of the project's source checks (scripts/<script>) over the tree at `tree`: its exit
// code and what it printed.
inline std::pair<int, QString> runSourceCheck(const QString& script, const QString& tree) {
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(qEnvironmentVariable("TM_SOURCE_DIR") + "/scripts/" + script, {tree});
    EXPECT_TRUE(check.waitForFinished(-1));
    return {check.exitCode(), QString::fromUtf8(check.readAll())};
}

} // namespace tmtest
