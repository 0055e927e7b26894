/*
 * Exercises SaveSessionAs, which copies the open session database to a file the user picks, and
 * ExportHandRecords, which hands the session to a DealFileExporter. Each test queues the dialog
 * and message answers in tmtest::prompts() before the call, then checks the prompts shown, the
 * folders stored in the settings and the files on disk. Save as works on real files, while exports
 * run against FakeExporter, which records what it is given in m_calls, save for the test of
 * library failures. ExportHandRecordsTest derives from the SaveSessionAsTest fixture but opens its
 * own session file.
 */
#include "database/SaveSessionAs.h"

#include "OpenSessionFixture.h"
#include "common/Settings.h"
#include "fixtures/FailingSyncs.h"
#include "platform/LibraryFactory.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "support/SessionLocks.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string_view>

using namespace tally;
using namespace tally::db;

namespace {

QString setting(const char* key) {
    return SettingsStore::get("WTCP", "Settings", key);
}

QString errorLog() {
    return tmtest::readTextFile(JoinPath(GetLogFileLocation(), "\\ErrLog.log"));
}

// Opens the file as a database of its own, so a count also proves that the copy is a usable
// database and not just a file of the right name. The connection closes on return.
int sectionCount(const QString& path) {
    Database copy = Database::open(path);
    return copy.lookup(R"(SELECT COUNT(*) FROM "Section")").toInt32();
}

// Opens a session with two built sections and adds a third through the live connection, so a
// complete copy has three. A copy of the main file alone could miss the third while it is still in
// the write-ahead log.
class SaveSessionAsTest : public tmtest::OpenSessionTest {
protected:
    void SetUp() override {
        m_folder = tmtest::tempRoot() + "/club";
        QDir().mkpath(m_folder);
        m_session = openSession(tmtest::SessionBuilder().mitchell(3).mitchell(4).letter("B"));
        // Written on the open connection only: the copy must hold it.
        OpenSession.SessionDatabase.execute(
            R"(INSERT INTO "Section" ("ID", "Letter") VALUES (3, 'C'))");
    }
    QString m_folder;
    QString m_session;
};

} // namespace

TEST_F(SaveSessionAsTest, CopiesTheOpenDatabaseToANewFile) {
    const QString target = m_folder + "/copy.tsd";
    // Gives the dialog a starting folder that differs from the target's, so the test can tell the
    // folder read before the dialog from the one stored after it.
    SettingsStore::save("WTCP", "Settings", "SessionFileLocation", "/start");
    tmtest::prompts().answerSaveFile(target);
    SaveSessionAs();

    const FileRequest& request = tmtest::prompts().fileRequests().back();
    EXPECT_EQ(request.caption, "Save session");
    EXPECT_EQ(request.filter, "Tallymaker session (*.tsd)|*.tsd");
    EXPECT_EQ(request.fileName, "session.tsd");
    EXPECT_EQ(request.folder, "/start");
    EXPECT_FALSE(request.confirmOverwrite); // the operation asks its own question
    EXPECT_EQ(setting("SessionFileLocation"), m_folder);
    EXPECT_EQ(sectionCount(target), 3);
    // The temporary copy beside the target must be gone once the save has succeeded.
    EXPECT_FALSE(QFile::exists(target + ".tmcopy"));
    EXPECT_TRUE(tmtest::prompts().messages().empty());
    // The program goes on with its own file.
    EXPECT_EQ(OpenSession.SessionDatabase.name(), m_session);
}

TEST_F(SaveSessionAsTest, AnExistingTargetIsReplacedOnlyWhenTheUserAgrees) {
    const QString target = m_folder + "/old.tsd";
    tmtest::writeTextFile(target, "the old file");

    tmtest::prompts().answerSaveFile(target);
    tmtest::prompts().answerMessage(PromptResult::No);
    SaveSessionAs();
    EXPECT_EQ(tmtest::readTextFile(target), "the old file");
    EXPECT_EQ(setting("SessionFileLocation"), m_folder); // stored before the question
    EXPECT_EQ(tmtest::prompts().messages().back().text,
              "File already exists. Overwrite existing file?");

    tmtest::prompts().answerSaveFile(target);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    SaveSessionAs();
    EXPECT_EQ(sectionCount(target), 3);
    // One question for each of the two runs so far: a successful save adds no message of its own.
    EXPECT_EQ(tmtest::prompts().messages().size(), 2u);

    // An empty file name stands for a cancelled dialog. The message count stays at two, so nothing
    // is asked or reported after it.
    tmtest::prompts().answerSaveFile(""); // cancelled
    SaveSessionAs();
    EXPECT_EQ(tmtest::prompts().messages().size(), 2u);
}

TEST_F(SaveSessionAsTest, RefusesTheOpenSessionFileUnderAnyName) {
    // The same file spelled differently, which a plain comparison of path strings would miss.
    const QString sameFile = QFileInfo(m_session).path() + "/./session.tsd";
    const QString hardLink = m_folder + "/linked.tsd";
    ASSERT_TRUE(QFile::link(m_session, m_folder + "/symlink.tsd"));
    // A hard link has a path of its own that resolves to nothing else, so the session can be
    // recognised only by the identity of the file, not by its canonical path.
    ASSERT_EQ(
        ::link(QFile::encodeName(m_session).constData(), QFile::encodeName(hardLink).constData()),
        0);
    // The engine's files beside it are the session too.
    for (const QString& target : {m_session, sameFile, hardLink, m_folder + "/symlink.tsd",
                                  m_session + "-wal", m_session + "-shm"}) {
        // Cleared on each pass, because the count and the index below refer to this target's
        // messages alone.
        tmtest::prompts().clear();
        tmtest::prompts().answerSaveFile(target);
        // The user agrees to overwrite, so it is the program that refuses; the second answer
        // closes the box that says so.
        tmtest::prompts().answerMessage(PromptResult::Yes);
        tmtest::prompts().answerMessage(PromptResult::Ok);
        SaveSessionAs();
        ASSERT_EQ(tmtest::prompts().messages().size(), 2u) << target.toStdString();
        EXPECT_EQ(tmtest::prompts().messages()[1].text,
                  "Failed to delete existing file. File has not been saved.");
        EXPECT_EQ(tmtest::prompts().messages()[1].icon, PromptIcon::Critical);
    }
    // The live file is whole and still in use.
    EXPECT_EQ(OpenSession.SessionDatabase.lookup(R"(SELECT COUNT(*) FROM "Section")").toInt32(), 3);
    // A write, not only a read, shows that the connection survived the refused attempts.
    OpenSession.SessionDatabase.execute(R"(DELETE FROM "Section" WHERE "ID"=3)");
    EXPECT_FALSE(QFile::exists(m_session + ".tmcopy"));
    EXPECT_TRUE(QFile::exists(m_session + "-wal"));
    // On POSIX systems, closing any descriptor of a file drops the record locks the process holds
    // on it. Merely opening and closing the live file to examine it could thus lose the locks
    // while the reads above still succeed.
    EXPECT_TRUE(tmtest::HoldsDatabaseLocks(m_session));
}

TEST_F(SaveSessionAsTest, ADatabaseThatAnotherProgramHasOpenIsNeverReplaced) {
    const QString target = m_folder + "/busy.tsd";
    // The temporary Database is destroyed at the end of this statement, so the connection opened
    // in the block below is the one that keeps the file busy.
    Database::create(target).execute(R"(CREATE TABLE "Mine" ("ID" INTEGER))");
    {
        // Stands in for the other program and must stay open across the call; the end of the block
        // closes it, after which the same target is accepted.
        Database other = Database::open(target);
        tmtest::prompts().answerSaveFile(target);
        tmtest::prompts().answerMessage(PromptResult::Yes);
        tmtest::prompts().answerMessage(PromptResult::Ok);
        SaveSessionAs();
        EXPECT_EQ(tmtest::prompts().messages().back().text,
                  "Failed to delete existing file. File has not been saved.");
        // The refusal has to leave the other database readable with its own table, not just leave
        // a file in place.
        EXPECT_TRUE(other.hasTable("Mine"));
    }
    // Once it is closed, the copy replaces it, and a write-ahead log left beside it by a crash
    // is not taken for the copy's.
    tmtest::writeTextFile(target + "-wal", "left by a crash");
    tmtest::prompts().answerSaveFile(target);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    SaveSessionAs();
    // A log may exist here as long as it is not the old one. The existence test comes first, so
    // the text is read only from a file that is there.
    EXPECT_FALSE(QFile::exists(target + "-wal") &&
                 tmtest::readTextFile(target + "-wal") == "left by a crash");
    EXPECT_EQ(sectionCount(target), 3);
}

TEST_F(SaveSessionAsTest, AFailedCopyIsReportedAndLogged) {
    // The folder does not exist, so the copy cannot be created. Nor is there a file to overwrite,
    // which is why a single message is expected and no question.
    const QString target = m_folder + "/missing folder/copy.tsd";
    tmtest::prompts().answerSaveFile(target);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    SaveSessionAs();
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].text,
              "Failed to save the score file. File has not been saved.");
    EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Exclamation);
    // The check stops at "ErrNr=" and leaves the error number itself open.
    EXPECT_TRUE(errorLog().contains("Save file: " + target + " ErrNr="))
        << errorLog().toStdString();
    EXPECT_FALSE(QFile::exists(target));
}

// The copy reaches the disk before it replaces the target: a sync of it that fails fails the Save
// as, said to the director and in the error log, and the target keeps what it held.
TEST_F(SaveSessionAsTest, ACopyThatCannotBeSyncedNeverReplacesTheTarget) {
    const QString target = m_folder + "/old.tsd";
    tmtest::writeTextFile(target, "the old file");
    // Fails the syncs of the temporary copy, not of the target. The object has to live until
    // SaveSessionAs returns, so it is a named local.
    const tmtest::FailingSyncs failing(target + ".tmcopy", tmtest::FailingSyncs::Calls::Every);
    tmtest::prompts().answerSaveFile(target);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    SaveSessionAs();
    // Shows that a sync was really tried, so the failure reported below is not owed to some other
    // cause.
    EXPECT_GT(failing.asked(), 0);
    ASSERT_EQ(tmtest::prompts().messages().size(), 2u);
    EXPECT_EQ(tmtest::prompts().messages()[1].text,
              "Failed to save the score file. File has not been saved.");
    EXPECT_TRUE(errorLog().contains("Save file: " + target + " ErrNr="))
        << errorLog().toStdString();
    EXPECT_EQ(tmtest::readTextFile(target), "the old file");
    // A failed save also has to clear away its temporary copy.
    EXPECT_FALSE(QFile::exists(target + ".tmcopy"));
    // The program goes on with its own file.
    EXPECT_EQ(OpenSession.SessionDatabase.lookup(R"(SELECT COUNT(*) FROM "Section")").toInt32(), 3);
}

namespace {

// What one exporter was given. The defaults mean "not called", so a test can see which setters an
// export left out.
struct ExportCall {
    bool sessionDatabase = false;
    std::map<int16_t, QString> sections;
    QString eventName, eventSite;
    QDateTime eventDate;
    // Optional, to tell a call with an empty list, which the PBN export makes, from no call at
    // all, as in the DUP export.
    std::optional<QStringList> pairNames;
    QString outputFile;
    QString generated;
    bool prompts = false;
};

// Writes each call into the newest record of a vector owned by the fixture, since the exporter
// itself may be gone by the time the test looks. Nothing is written to disk.
class FakeExporter final : public DealFileExporter {
public:
    explicit FakeExporter(std::vector<ExportCall>& calls) : m_calls(calls) {
        // Each exporter adds a record when it is made, so the size of the vector counts the
        // exporters created, and an empty one proves that an export stopped before that point.
        m_calls.emplace_back();
    }
    void setDatabase(Database& database) override {
        // Compares addresses: the library must be given the live session object, not another
        // connection to the same file.
        call().sessionDatabase = &database == &OpenSession.SessionDatabase;
    }
    void setSections(const std::map<int16_t, QString>& sections) override {
        call().sections = sections;
    }
    void setEvent(const QString& name, const QString& site, const QDateTime& date) override {
        call().eventName = name;
        call().eventSite = site;
        call().eventDate = date;
    }
    void setPairNames(const QStringList& names) override { call().pairNames = names; }
    void setOutputFile(const QString& path) override { call().outputFile = path; }
    void generatePBNFile() override { call().generated = "PBN"; }
    void generateDUPFile() override { call().generated = "DUP"; }
    void setPromptService(PromptService& prompts) override {
        call().prompts = &prompts == &PromptService::current();
    }
    // The interface requires these remaining methods; they return plain defaults and record
    // nothing.
    QString zittingLijnInfo(int16_t) const override { return {}; }
    QDateTime eventDate() const override { return {}; }
    void generatePBNFileWithAuctionAndPlay() override {}
    QString lpad(const QString& value, const QString&, int16_t) const override { return value; }

private:
    // Looked up anew on each call, because a reference kept from the constructor would dangle once
    // the vector grew.
    ExportCall& call() { return m_calls.back(); }
    std::vector<ExportCall>& m_calls;
};

// Replaces the base SetUp without calling it, so this session has the two built sections and no
// third. Its file lies in the club folder under the name club.tsd, from which the tests expect the
// suggested folder and name.
class ExportHandRecordsTest : public SaveSessionAsTest {
protected:
    void SetUp() override {
        m_folder = tmtest::tempRoot() + "/club";
        QDir().mkpath(m_folder);
        m_session = openSession(tmtest::SessionBuilder().mitchell(3).mitchell(4).letter("B").build(
            m_folder + "/club.tsd"));
    }
    // Opens an already built file.
    QString openSession(const QString& path) {
        OpenSession.SessionDatabase = Database::open(path);
        OpenSession.SessionOpen = true;
        return path;
    }
    DealFileExporterFactory factory() {
        // The lambda keeps a pointer to the fixture and fills its m_calls, so it must not outlive
        // the test. The string parameter is not used.
        return [this](QString*) { return std::make_unique<FakeExporter>(m_calls); };
    }
    std::vector<ExportCall> m_calls;
};

} // namespace

TEST_F(ExportHandRecordsTest, HandsTheSessionToTheLibraryForEitherKind) {
    const std::map<int16_t, QString> sections = {{1, "A"}, {2, "B"}};
    tmtest::prompts().answerSaveFile(m_folder + "/deals.pbn");
    ExportHandRecords(PbnDealFile, factory());
    tmtest::prompts().answerSaveFile(m_folder + "/dup/deals.dup");
    ExportHandRecords(DupDealFile, factory());
    // A kind that is neither PBN nor DUP. No answer is queued for it, and the count of two below
    // shows that it creates no exporter.
    ExportHandRecords(2, factory());

    ASSERT_EQ(m_calls.size(), 2u);
    const auto& requests = tmtest::prompts().fileRequests();
    // The suggested name is that of club.tsd without its extension.
    EXPECT_EQ(requests[0].fileName, "club");
    EXPECT_EQ(requests[0].folder, m_folder); // the session's folder, not the program's
    EXPECT_EQ(requests[1].folder, m_folder);
    EXPECT_EQ(requests[0].filter, "Portable Bridge Notation (*.pbn)|*.pbn");
    EXPECT_EQ(requests[0].caption, "Export data to PBN");
    EXPECT_EQ(requests[1].filter, "Duplimate file (*.dup)|*.dup");
    EXPECT_EQ(requests[1].caption, "Export hand records to DUP");

    EXPECT_TRUE(m_calls[0].sessionDatabase);
    EXPECT_TRUE(m_calls[0].prompts);
    EXPECT_EQ(m_calls[0].sections, sections);
    EXPECT_EQ(m_calls[0].eventName, "TallymakerEvent");
    EXPECT_EQ(m_calls[0].eventSite, "TallymakerLocation");
    // The event date comes from the test clock, so it can be compared exactly.
    EXPECT_EQ(m_calls[0].eventDate, tmtest::testClock().now());
    // The names are set, but to an empty list; for DUP they are not set at all.
    EXPECT_EQ(m_calls[0].pairNames, QStringList());
    EXPECT_EQ(m_calls[0].outputFile, m_folder + "/deals.pbn");
    EXPECT_EQ(m_calls[0].generated, "PBN");
    EXPECT_EQ(setting("PBNExportFileLocation"), m_folder);

    EXPECT_EQ(m_calls[1].sections, sections);
    EXPECT_TRUE(m_calls[1].eventName.isEmpty());
    EXPECT_FALSE(m_calls[1].pairNames);
    EXPECT_EQ(m_calls[1].generated, "DUP");
    EXPECT_EQ(setting("DUPExportFileLocation"), m_folder + "/dup");
}

// The file dialog starts where the last export of its kind went, else in the session's folder,
// with the session's name without its extension, whatever that extension is.
// A folder the last export went to that is gone since is not offered: the dialog would open in
// the program's working folder.
TEST_F(ExportHandRecordsTest, TheFileDialogStartsBesideTheSessionOrWhereTheLastExportWent) {
    // The folder has to exist, since a stored folder that is missing is not offered and the second
    // request would fall back to the session's.
    ASSERT_TRUE(QDir().mkpath(m_folder + "/dup"));
    tmtest::prompts().answerSaveFile(m_folder + "/dup/deals.dup");
    ExportHandRecords(DupDealFile, factory());
    // A cancelled dialog is enough from here on: the request is recorded before the answer
    // matters, and nothing is exported.
    tmtest::prompts().answerSaveFile("");
    ExportHandRecords(DupDealFile, factory());
    tmtest::prompts().answerSaveFile("");
    ExportHandRecords(PbnDealFile, factory());
    OpenSession.SessionDatabase.close();
    // Another session with an unusual extension: "Monday.pairs" must still be offered as "Monday".
    openSession(tmtest::SessionBuilder().mitchell(3).build(m_folder + "/Monday.pairs"));
    tmtest::prompts().answerSaveFile("");
    ExportHandRecords(PbnDealFile, factory());

    const auto& requests = tmtest::prompts().fileRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].folder, m_folder + "/dup");
    EXPECT_EQ(requests[2].folder, m_folder);
    EXPECT_EQ(requests[3].folder, m_folder);
    EXPECT_EQ(requests[3].fileName, "Monday");

    // The setting still names the folder, so this request shows the fallback to the session's
    // folder.
    ASSERT_TRUE(QDir(m_folder + "/dup").removeRecursively());
    tmtest::prompts().answerSaveFile("");
    ExportHandRecords(DupDealFile, factory());
    EXPECT_EQ(requests.back().folder, m_folder);
}

// An existing file is left for the library, which replaces it only with a whole new file.
TEST_F(ExportHandRecordsTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    const QString target = m_folder + "/deals.pbn";
    tmtest::writeTextFile(target, "old deals");
    tmtest::prompts().answerSaveFile(target);
    tmtest::prompts().answerMessage(PromptResult::No);
    ExportHandRecords(PbnDealFile, factory());
    EXPECT_TRUE(m_calls.empty());
    // After a No the folder is not stored, whereas Save as stores it before it asks.
    EXPECT_FALSE(SettingsStore::contains("WTCP", "Settings", "PBNExportFileLocation"));
    EXPECT_EQ(tmtest::readTextFile(target), "old deals");

    tmtest::prompts().answerSaveFile(target);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    ExportHandRecords(PbnDealFile, factory());
    // Agreeing creates an exporter, yet the old text is still in place, so the program did not
    // delete the file beforehand.
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(tmtest::readTextFile(target), "old deals"); // the library wrote nothing

    // The open session file is never deleted for an export.
    tmtest::prompts().answerSaveFile(m_session);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    ExportHandRecords(DupDealFile, factory());
    // Still the one exporter from the previous run: the session file is refused before another is
    // created.
    EXPECT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages().back().text,
              "Failed to delete existing file. File has not been saved.");
    EXPECT_EQ(OpenSession.SessionDatabase.lookup(R"(SELECT COUNT(*) FROM "Section")").toInt32(), 2);
}

TEST_F(ExportHandRecordsTest, AMissingLibraryOrAFailingOneShowsTheErrorBox) {
    tmtest::prompts().answerSaveFile(m_folder + "/deals.pbn");
    // Answers the error box, as deals.pbn does not exist and no overwrite question comes up.
    tmtest::prompts().answerMessage(PromptResult::Yes);
    LibraryFactory::setLibraryFolder(tmtest::tempRoot()); // the library is not there
    // Called without a factory, so the export goes through the real library loading, which cannot
    // succeed from this folder.
    ExportHandRecords(PbnDealFile);
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    const QString box = tmtest::prompts().messages()[0].text;
    // 429 is the Visual Basic error for an object that cannot be created.
    EXPECT_TRUE(box.contains("Error: 429")) << box.toStdString();
    EXPECT_TRUE(box.contains("deal file export library is missing")) << box.toStdString();
    EXPECT_TRUE(box.contains("libdealexport.so")) << box.toStdString();
    EXPECT_TRUE(box.contains("Build the program again")) << box.toStdString();
    EXPECT_TRUE(box.contains("ExportHandRecords")) << box.toStdString();

    // Accepts everything and throws only when the PBN file is generated, so the error arises after
    // the exporter has been set up.
    struct Failing final : DealFileExporter {
        void setDatabase(Database&) override {}
        void setSections(const std::map<int16_t, QString>&) override {}
        void setEvent(const QString&, const QString&, const QDateTime&) override {}
        void setPairNames(const QStringList&) override {}
        void setOutputFile(const QString&) override {}
        void generatePBNFile() override { throw std::runtime_error("disk on fire"); }
        void generateDUPFile() override {}
        void setPromptService(PromptService&) override {}
        QString zittingLijnInfo(int16_t) const override { return {}; }
        QDateTime eventDate() const override { return {}; }
        void generatePBNFileWithAuctionAndPlay() override {}
        QString lpad(const QString& value, const QString&, int16_t) const override { return value; }
    };
    tmtest::prompts().answerSaveFile(m_folder + "/deals.pbn");
    tmtest::prompts().answerMessage(PromptResult::Yes);
    ExportHandRecords(PbnDealFile, [](QString*) { return std::make_unique<Failing>(); });
    // Index 1 is this run's box; index 0 belongs to the missing library above.
    EXPECT_TRUE(tmtest::prompts().messages()[1].text.contains("disk on fire"));
}

namespace {

// A path of `bytes` bytes in `base`, its folders made; no name in it longer than the file system
// takes.
QString pathOfLength(const QString& base, int bytes) {
    QString folder = base;
    while (bytes - folder.toUtf8().size() > 250)
        folder += u'/' + QString(100, u'f');
    EXPECT_TRUE(QDir().mkpath(folder));
    return folder + u'/' + QString(bytes - folder.toUtf8().size() - 5, u's') + ".tsd";
}

} // namespace

// Save as takes every path the program opens, up to the engine's longest, however long the
// name of its own copy beside the target would be; a longer one is named with its length and
// the limit, and nothing is written.
TEST_F(SaveSessionAsTest, TakesEveryPathTheProgramOpensAndNamesTheLimitPastIt) {
    // The suffix ".tmcopy" adds 7 bytes. 498 is thus the first length at which target plus suffix
    // (505) passes the limit of 504, and 504 is the longest target allowed.
    for (const int bytes : {498, 504}) {
        SCOPED_TRACE(bytes);
        const QString target = pathOfLength(m_folder, bytes);
        tmtest::prompts().clear();
        tmtest::prompts().answerSaveFile(target);
        SaveSessionAs();
        EXPECT_TRUE(tmtest::prompts().messages().empty());
        EXPECT_EQ(sectionCount(target), 3);
        // Looks for leftovers by pattern, as the temporary copy of a long target may have another
        // name. Hidden is needed for names that begin with a dot.
        EXPECT_TRUE(QDir(QFileInfo(target).path())
                        .entryList({"*.tmcopy", ".tmcopy"}, QDir::Files | QDir::Hidden)
                        .isEmpty());
    }
    // One byte past the limit.
    const QString tooLong = pathOfLength(m_folder, 505);
    tmtest::prompts().clear();
    tmtest::prompts().answerSaveFile(tooLong);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    SaveSessionAs();
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.contains(
        "the path is 505 bytes long, longer than the 504 bytes the database engine takes"))
        << tmtest::prompts().messages()[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(tooLong));
}

// Every file the process holds, refused as a target before anything is deleted: the session and
// the engine's files beside it, and another database the program has open (a store), whose
// probe for another program's use would itself have dropped the program's locks on it.
TEST_F(ExportHandRecordsTest, AFileTheProgramHoldsIsNeverDeletedForAnExport) {
    const QString store = m_folder + "/Uploads.db";
    // Stays open for the whole test, which keeps its locks held and its log and shared memory
    // files in existence.
    Database storeDatabase = Database::create(store);
    storeDatabase.execute(R"(CREATE TABLE "Kept" ("ID" INTEGER))");
    storeDatabase.execute(R"(INSERT INTO "Kept" ("ID") VALUES (1))");
    for (const QString& target : {store, store + "-wal", store + "-shm", m_session + "-wal"}) {
        SCOPED_TRACE(target.toStdString());
        // Without an existing file there would be no overwrite question, and the refusal would not
        // be put to the test.
        ASSERT_TRUE(QFile::exists(target));
        tmtest::prompts().clear();
        tmtest::prompts().answerSaveFile(target);
        tmtest::prompts().answerMessage(PromptResult::Yes);
        tmtest::prompts().answerMessage(PromptResult::Ok);
        ExportHandRecords(PbnDealFile, factory());
        EXPECT_TRUE(m_calls.empty());
        EXPECT_EQ(tmtest::prompts().messages().back().text,
                  "Failed to delete existing file. File has not been saved.");
        EXPECT_TRUE(QFile::exists(target));
        // Checked after each target, so a lost lock is traced to the attempt that caused it.
        EXPECT_TRUE(tmtest::HoldsDatabaseLocks(store));
    }
    // The row is read through the connection that was open all along, so the store is still usable
    // and not merely present.
    EXPECT_EQ(storeDatabase.lookup(R"(SELECT COUNT(*) FROM "Kept")").toInt32(), 1);
}

// A name typed without an extension gets the one of the kind exported, and the question about
// an existing file is asked of that name.
TEST_F(ExportHandRecordsTest, ANameWithoutExtensionGetsTheKindsOwn) {
    tmtest::writeTextFile(m_folder + "/monday.dup", "last week's deals");
    // "club.night" already has an extension, though not the usual one, and is kept as typed.
    // "monday" becomes monday.dup, which exists, so it is the one case that leads to the question.
    const struct {
        int16_t kind;
        const char* typed;
        const char* written;
    } cases[] = {
        {PbnDealFile, "nodot", "nodot.pbn"},
        {PbnDealFile, "club.night", "club.night"},
        {DupDealFile, "deals", "deals.dup"},
        {DupDealFile, "monday", "monday.dup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        m_calls.clear();
        tmtest::prompts().clear();
        tmtest::prompts().answerSaveFile(m_folder + '/' + c.typed);
        tmtest::prompts().answerMessage(PromptResult::No); // keep an existing file
        ExportHandRecords(c.kind, factory());
        // string_view compares the characters; comparing the two pointers would not be reliable.
        const bool existed = std::string_view(c.written) == "monday.dup";
        // The No stops the export of monday.dup before an exporter is made, while the other names
        // go through without a question.
        ASSERT_EQ(m_calls.size(), existed ? 0u : 1u);
        if (existed) {
            EXPECT_EQ(tmtest::readTextFile(m_folder + "/monday.dup"), "last week's deals");
            EXPECT_EQ(tmtest::prompts().messages().size(), 1u);
        } else {
            EXPECT_EQ(m_calls[0].outputFile, m_folder + '/' + c.written);
        }
    }
}
