#pragma once

// Private copies of files being judged as a killed copy of the program leaves them in the private
// runtime folder.

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tmtest {

// The number of a process that has ended: a child that exits at once, reaped.
inline pid_t goneProcess() {
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    EXPECT_GT(gone, 0);
    EXPECT_EQ(::waitpid(gone, nullptr, 0), gone);
    return gone;
}

// The copy's folder that the process `maker` made and left in the runtime folder, with its copy
// and the copy's journal.
inline QString leftJudgedCopy(pid_t maker) {
    const QString folder = tally::PrivateRunFolder().path +
                           QStringLiteral("/tallymaker-judged-%1-LeFtXx").arg(maker);
    EXPECT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"judged.tsd", "judged.tsd-journal"}) {
        QFile file(folder + '/' + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    return folder;
}

} // namespace tmtest
