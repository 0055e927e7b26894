#include "common/FileHelpers.h"
#include "common/IniFile.h"
#include "common/Log.h"
#include "common/PagerList.h"
#include "common/Settings.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "support/SessionLocks.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tally;

namespace {

class SectionA final : public SectionLetterSource {
public:
    QString letterOf(int) const override { return "A"; }
};

QString errorLog() {
    return tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log");
}

} // namespace

// The files the director's folders hold, read and written by the program under names of its own
// or the director's: the profile, the pager list, the logs, a file copied. Each made a link to the
// open session (a symbolic link, a hard link): the reader or writer refuses with an error that
// names the file, and the session keeps its bytes, its mode and the program's locks on it, so that
// the scoring program sharing it can never delete its log under the program.
TEST(LinksToTheOpenSession, AreRefusedByEveryReaderAndWriterAndTheSessionKeepsItsLocks) {
    const QString root = tmtest::tempRoot();
    QDir().mkpath(GetTMProfileLocation());
    QDir().mkpath(GetLogFileLocation());
    const QString session = root + "/club.tsd";
    db::Database open = db::Database::create(session);
    open.execute(QStringLiteral("CREATE TABLE Results (ID INTEGER PRIMARY KEY, Score INTEGER)"));
    open.execute(QStringLiteral("INSERT INTO Results (Score) VALUES (420)"));
    ASSERT_TRUE(tmtest::HoldsDatabaseLocks(session));
    const QString logPath = GetLogFileLocation() + "/TMProLog.log";

    const struct {
        const char* road;
        QString name; // made a link to the session
        std::function<void(const QString&)> refuses;
    } roads[] = {
        {"profile", root + "/tournament.cfg",
         [](const QString& name) {
             clsIniFile ini;
             IniData data;
             data.FileName = name;
             tmtest::prompts().answerMessage(PromptResult::Ok);
             ini.LoadIniFile(data);
             EXPECT_TRUE(data.LoadFailed);
             ASSERT_FALSE(tmtest::prompts().messages().empty());
             const QString box = tmtest::prompts().messages().back().text;
             EXPECT_TRUE(box.startsWith("Error 3045 (")) << box.toStdString();
             EXPECT_TRUE(box.contains(name)) << box.toStdString();
         }},
        {"pager list", GetTMProfileLocation() + "/MyPagers.csv",
         [](const QString&) {
             EXPECT_TRUE(ReadPagerList().empty());
             EXPECT_TRUE(GetPagersForSection(1, SectionA()).isEmpty());
             EXPECT_TRUE(errorLog().contains("module=ReadPagerList")) << errorLog().toStdString();
         }},
        {"log", logPath,
         [logPath](const QString&) {
             testing::internal::CaptureStderr();
             WriteProgramLog("a line that must not land in the session");
             const std::string said = testing::internal::GetCapturedStderr();
             EXPECT_NE(said.find(logPath.toStdString()), std::string::npos) << said;
         }},
        {"copy", root + "/backup-source.tsd",
         [root](const QString& name) {
             const std::optional<FileFailure> failure =
                 CopyFileSafely(name, root + "/backup.tsd", true);
             ASSERT_TRUE(failure.has_value());
             EXPECT_EQ(failure->number, ErrorNumber::FileInUse);
             EXPECT_FALSE(QFileInfo::exists(root + "/backup.tsd"));
         }},
    };
    const struct {
        const char* kind;
        std::function<int(const QByteArray&, const QByteArray&)> make;
    } links[] = {{"symbolic link",
                  [](const QByteArray& target, const QByteArray& name) {
                      return ::symlink(target.constData(), name.constData());
                  }},
                 {"hard link", [](const QByteArray& target, const QByteArray& name) {
                      return ::link(target.constData(), name.constData());
                  }}};
    for (const auto& road : roads) {
        for (const auto& link : links) {
            SCOPED_TRACE(std::string(road.road) + " as a " + link.kind);
            const QByteArray name = QFile::encodeName(road.name);
            ::unlink(name.constData());
            ASSERT_EQ(link.make(QFile::encodeName(session), name), 0);
            const tmtest::FileStatus before = tmtest::StatusOf(session);
            const tmtest::FileStatus logBefore = tmtest::StatusOf(session + "-wal");
            road.refuses(road.name);
            EXPECT_TRUE(tmtest::StatusOf(session) == before);
            EXPECT_TRUE(tmtest::StatusOf(session + "-wal") == logBefore);
            ASSERT_TRUE(tmtest::HoldsDatabaseLocks(session));
            ::unlink(name.constData());
            // A log line that goes through: a log refused next is said again.
            WriteProgramLog("between cases");
        }
    }
    db::Recordset rows = open.openForwardOnly(QStringLiteral("SELECT Score FROM Results"));
    EXPECT_EQ(rows["Score"].toInt32(), 420);
}
