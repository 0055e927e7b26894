// What the program loads or starts from its own folder is built whenever the program is: a build
// of the target tmpro alone (as scripts/run asks for) must leave nothing out. Checked in the
// build's own dependency graph, so that no second build is needed.

#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The targets the program's link step waits for, as the build graph lists them.
QStringList programPrerequisites(const QString& buildFolder) {
    QProcess query;
    query.setProcessChannelMode(QProcess::MergedChannels);
    query.start(QStringLiteral(TM_MAKE_PROGRAM),
                {"-C", buildFolder, "-t", "query", "bin/tmpro"});
    if (!query.waitForFinished(60000) || query.exitCode() != 0)
        return {};
    QStringList prerequisites;
    for (const QString& line : QString::fromLocal8Bit(query.readAll()).split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith("|"))
            prerequisites << trimmed.mid(trimmed.lastIndexOf(' ') + 1);
    }
    return prerequisites;
}

} // namespace

TEST(ProgramBuild, EveryFileTheProgramLoadsOrStartsIsBuiltWithIt) {
    if (QStringLiteral(TM_GENERATOR) != "Ninja")
        GTEST_SKIP() << "the build graph is read from Ninja";
    const QString buildFolder = QCoreApplication::applicationDirPath() + "/..";
    const QStringList prerequisites = programPrerequisites(buildFolder);
    ASSERT_FALSE(prerequisites.isEmpty()) << "the build graph of " << buildFolder.toStdString()
                                          << " could not be read";
    // The evaluation and deal-file libraries it loads, the app-server child it starts and the
    // client library that child loads.
    for (const char* file :
         {"bin/libdealprobe.so", "bin/libdealexport.so", "bin/applink", "bin/libcommunicator.so"})
        EXPECT_TRUE(prerequisites.contains(file))
            << file << " is not built with tmpro:\n"
            << prerequisites.join('\n').toStdString();
    // The layouts and sounds are copied beside it when the build is configured.
    const QDir folder(QCoreApplication::applicationDirPath());
    EXPECT_FALSE(QDir(folder.filePath("Reports")).entryList({"*.rpt"}, QDir::Files).isEmpty());
    EXPECT_FALSE(QDir(folder.filePath("Sounds")).entryList({"*.wav"}, QDir::Files).isEmpty());
}
