// Every kind of record, killed after its commit and after each step it owes is struck off, then
// read again as it is (nothing), or with the session locked by another program past the wait and
// its disk full before the heal: what a director or a peer sees afterwards, the app server among
// the peers, must be what a run without the kill shows. The kinds come from the program's own
// list, the steps from what the real handler registers: a new kind without a sample record here
// fails the test. What goes to the app server is compared request by request, body and all, each
// as often as it came: nothing sent twice is let pass.

#include "session/intake/IntakeFixture.h"
#include "session/intake/RecordHandlers.h"
#include "session/intake/RecordKind.h"
#include "session/intake/ResultRecord.h"
#include "support/AppServerSettings.h"
#include "support/ScopedEnvironment.h"
#include "support/StationProcess.h"

#include "fixtures/TestCertificates.h"

#include "common/FileHelpers.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "database/DatabaseUtilities.h"
#include "link/LinkState.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace tally {
namespace {

using tmtest::SessionBuilder;
using tmtest::StationProcess;
using tmtest::tempRoot;

constexpr int kWaitMs = 60000;
const QString kClock = QStringLiteral("2026-12-05T20:15:30");

// A record of each kind as the tables send it: section A (link byte 0), table 5.
struct Sample {
    RecordKind kind;
    const char* name;
    Bytes bytes;
    WireProtocol protocol = WireProtocol::Packet;
};

const Bytes kResult = {5, 0x30, 0, 2, 3, 5, 12, 16, 0, 28, 16, 64 + 37};

const Sample kSamples[] = {
    {RecordKind::BufferOverload, "buffer overload", {255}},
    {RecordKind::LogOnOff, "last log-off", {5, 0x10, 0}},
    {RecordKind::LogOnOff, "log-on", {5, 0x00, 0}},
    {RecordKind::Empty, "empty", {5, 0x20, 0}},
    {RecordKind::PlayerNumber, "player number", {5, 0x60, 0, 0x32, 0x54, 0, 0, 0, 0, 0, 0}},
    {RecordKind::Ignored, "ignored", {5, 0, 64, 0}, WireProtocol::Byte},
    {RecordKind::ResultErased, "result erased", {5, 0x30, 0, 2, 3}},
    {RecordKind::Result, "result", kResult},
    {RecordKind::DealEntered, "deal entered", {2, 1, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B,
                                                0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B}},
    {RecordKind::DealErased, "deal erased", {2, 1}},
    {RecordKind::BiddingAndPlay, "bidding", {5, 0x80, 0, 2, 0x0B, 0x02, 0x24}},
    {RecordKind::DirectorCall, "director call", {5, 0x00, 0, 3}},
    {RecordKind::Other, "other", {5, 0xF0, 0, 0, 0, 0, 0}},
};

// The condition of the session at a read after the kill.
enum class Condition { Locked, DiskFull };

// What a director and a peer can see of the runs of one case.
struct Seen {
    QString tables;      // the session's rows, its stamp and status among them
    QStringList logged;  // the program log's lines
    QStringList told;    // call rows, pages, sounds, commands 23 and 29, in order of their kind
    QStringList app;     // the app server's requests that carry items, in order of their kind
    bool closes = false; // the program was told the session finished

    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "closes " << seen.closes << "\n"
               << seen.told.join('\n').toStdString() << "\n--\n"
               << seen.app.join('\n').toStdString() << "\n--\n"
               << seen.logged.join('\n').toStdString() << "\n--\n"
               << seen.tables.toStdString();
}

QString bin() {
    return QCoreApplication::applicationDirPath();
}

// A file of the records for tm-basesim, one a line.
QString recordsFile(const Bytes& record) {
    QStringList bytes;
    for (const uint8_t byte : record)
        bytes << QString::number(byte);
    const QString file = tempRoot() + "/records.txt";
    tmtest::writeTextFile(file, bytes.join(',').toLatin1());
    return file;
}

// Another program holding the session's write lock until it is let go.
struct LockHolder {
    explicit LockHolder(const QString& session) {
        process.start("sqlite3", {session});
        process.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
        while (!process.canReadLine() && process.waitForReadyRead(kWaitMs)) {
        }
        held = process.readLine() == "held\n";
    }
    ~LockHolder() {
        process.write(".quit\n");
        process.closeWriteChannel();
        if (!process.waitForFinished(kWaitMs))
            process.kill();
    }
    QProcess process;
    bool held = false;
};

class KillTable : public tmtest::Intake, public ::testing::WithParamInterface<RecordKind> {
protected:
    void SetUp() override {
        SettingsStore::save(kSettingsApp, "Settings", "ShowPlayerNames", "1");
        SettingsStore::save(kSettingsApp, "Settings", "AnalyseNewHandrecord", "yes");
        SettingsStore::save(kSettingsApp, "Settings", "PagingSystem", "yes");
        tmtest::writeTextFile(GetTMProfileLocation() + "/MyPagers.csv",
                              "h\r\n\"0000012\",\"A\"\r\n\"0000013\",\"999\"\r\n");
        // The app server is the stand-in; the section is published in the app.
        tmtest::PublishToStandIn(m_server);
        StationLink.PacketMode = 1;
        StationLink.ServerFirmwareText = "1.2.7";
        db::Database& db = openSession(SessionBuilder().mitchell(5));
        db.execute(R"(UPDATE "Session" SET "ShowInApp"=-1)");
        // Every other table has logged off while the session was ending; the scoring program
        // made the stamp; the deals' scoring group is 1.
        db.execute(R"(UPDATE "Tables" SET "LogOnOff"=2 WHERE NOT ("Section"=1 AND "Table"=5))");
        db.execute(R"(UPDATE "Tables" SET "Group"=1)");
        AddDatabaseProperty(db, "SessionStatus", 3, 3);
        AddDatabaseProperty(db, "Session", 10, "Club night");
        AddDatabaseProperty(db, "ServerStatus", 11, QByteArray(32, '\0'));
        LoadSectionTable();
        // A result the erasure takes back.
        handle(HandleResultRecord, kResult, WireProtocol::Packet);
        m_session = db.name();
        m_pristine = tempRoot() + "/pristine.tsd";
        db.close();
        ASSERT_TRUE(QFile::copy(m_session, m_pristine));
    }

    // The steps the real handler registers for the record that it owes, read from the pristine
    // session and rolled back.
    QStringList owedSteps(RecordHandler handler, const Sample& sample) {
        OpenSession.SessionDatabase = db::Database::open(m_session);
        LoadSectionTable();
        QStringList owed;
        {
            db::Transaction transaction(OpenSession.SessionDatabase);
            owed = handler(ReadIntakeRecord(sample.bytes, sample.protocol)).owedSteps();
            transaction.rollback();
        }
        OpenSession.SessionDatabase.close();
        return owed;
    }

    // The case starts afresh: the pristine session, no log, nothing kept for the app server,
    // the record queued.
    void restore() {
        const QString uploads = GetDataFolder() + "AppUploads.db";
        for (const QString& file : {m_session, uploads})
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(file + suffix);
        ASSERT_TRUE(QFile::copy(m_pristine, m_session));
        QFile::remove(GetLogFileLocation() + "/TMProLog.log");
        m_told.clear();
        m_requestsBefore = m_server.requests().size();
    }

    // What the upload queue still holds goes out, as at the program's next open.
    void sendWhatIsLeft() {
        QProcess queue;
        queue.start(bin() + "/tm-appqueue-runner", {m_session});
        ASSERT_TRUE(queue.waitForFinished(kWaitMs));
        ASSERT_EQ(queue.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(queue.exitCode(), 0) << queue.readAllStandardError().toStdString();
        EXPECT_EQ(queue.readAllStandardOutput(), "pending 0\n");
    }

    // One runner, to its end; `killed`: it must die by its kill. Keeps what it told.
    void run(const QString& device, const QStringList& options, bool killed) {
        QProcess runner;
        QStringList arguments = {m_session, device, "--main-list", "--app", "--clock", kClock};
        // The solver is loaded only where a deal is analysed: it costs every run its start.
        if (m_deals)
            arguments << "--hand-records";
        runner.start(bin() + "/tm-readpass-runner", arguments + options);
        ASSERT_TRUE(runner.waitForFinished(kWaitMs));
        const QString errors = QString::fromLocal8Bit(runner.readAllStandardError());
        if (killed)
            ASSERT_EQ(runner.exitStatus(), QProcess::CrashExit) << errors.toStdString();
        else
            ASSERT_EQ(runner.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        // 0: the queue emptied; 3: the pass told the director the session cannot be written.
        if (!killed && !options.contains("--lock-wait") && !options.contains("--disk-full")) {
            EXPECT_EQ(runner.exitCode(), 0) << errors.toStdString();
        }
        m_told += QString::fromLatin1(runner.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // The runs of a case seen as a whole.
    Seen seen() const {
        Seen seen;
        QProcess dump;
        dump.start("sqlite3", {m_session, ".dump"});
        EXPECT_TRUE(dump.waitForFinished(kWaitMs));
        // The stamp is made of random bytes: renewed or not is what a reader can tell.
        const QString unstamped = "X'" + QString(64, '0') + "'";
        for (QString line : QString::fromUtf8(dump.readAllStandardOutput()).split('\n')) {
            if (line.contains("ReadPassPending"))
                continue;
            if (line.contains("'ServerStatus'") && !line.contains(unstamped))
                line = "the stamp renewed";
            seen.tables += line + '\n';
        }
        seen.logged = tmtest::readTextFile(GetLogFileLocation() + "/TMProLog.log")
                          .split("\r\n", Qt::SkipEmptyParts);
        for (const QString& line : m_told) {
            if (line == "session finished")
                seen.closes = true;
            else if (!line.startsWith("ack "))
                seen.told << line;
        }
        seen.told.sort();
        // The connection's own check of the session says nothing of the items; each run of the
        // queue makes it.
        const std::vector<sim::ReceivedRequest> requests = m_server.requests();
        for (size_t i = m_requestsBefore; i < requests.size(); ++i)
            if (requests[i].operation != "IsSessionAlive")
                seen.app << requests[i].operation + u' ' + QString::fromUtf8(requests[i].body);
        seen.app.sort();
        return seen;
    }

    // The record read by one runner without a kill.
    Seen withoutKill(const Sample& sample) {
        restore();
        const StationProcess station(recordsFile(sample.bytes));
        run(station.device, {}, false);
        sendWhatIsLeft();
        return seen();
    }

    // Killed by `kill`, then read under each condition in turn, then healed.
    Seen killedThen(const Sample& sample, const QStringList& kill,
                    const std::vector<Condition>& conditions) {
        restore();
        const StationProcess station(recordsFile(sample.bytes));
        run(station.device, kill, true);
        for (const Condition condition : conditions) {
            if (condition == Condition::Locked) {
                const LockHolder lock(m_session);
                EXPECT_TRUE(lock.held);
                run(station.device, {"--lock-wait", "50"}, false);
            } else {
                run(station.device, {"--disk-full"}, false);
            }
        }
        run(station.device, {}, false);
        sendWhatIsLeft();
        return seen();
    }

    const tmtest::CertificateFiles m_certificates =
        tmtest::MakeCertificates(tempRoot() + "/pki", "server", "127.0.0.1");
    const tmtest::ScopedEnvironment m_trust{"TALLYMAKER_EXTRA_CA", m_certificates.authority};
    sim::AppServerStandIn m_server{m_certificates.certificate, m_certificates.key};
    size_t m_requestsBefore = 0;
    QString m_session;
    QString m_pristine;
    QStringList m_told;
    bool m_deals = false;
};

// One case for each kind of the program's own list, so that a new kind joins the table and the
// kinds run side by side.
TEST_P(KillTable, AKillAfterTheCommitOrAtAStrikeOffChangesNothingADirectorOrAPeerSees) {
    // Each read under a condition must change nothing, so that the last one, healed, reads
    // again as after the kill alone.
    const std::vector<Condition> conditions = {Condition::Locked, Condition::DiskFull};
    const RecordKind kind = GetParam();
    int samples = 0;
    for (const Sample& sample : kSamples) {
        if (sample.kind != kind)
            continue;
        ++samples;
        SCOPED_TRACE(sample.name);
        ASSERT_EQ(RecognizeRecord(sample.bytes, sample.protocol), kind);
        const RecordHandler handler = HandlerOf(kind);
        if (!handler)
            continue; // only acknowledged: nothing is stored, nothing follows
        ASSERT_EQ(sample.protocol, WireProtocol::Packet) << "the runner speaks packets";
        m_deals = kind == RecordKind::DealEntered;
        const QStringList owed = owedSteps(handler, sample);
        const Seen expected = withoutKill(sample);
        // After the record's commit, after each owed step is struck off, and after the
        // acknowledge, before the marker is cleared and the main loop hears of the pass.
        std::vector<QStringList> kills;
        for (qsizetype commit = 1; commit <= owed.size() + 1; ++commit)
            kills.push_back({"--kill-after-commit", QString::number(commit)});
        kills.push_back({"--kill-after-ack", "1"});
        for (const QStringList& kill : kills) {
            SCOPED_TRACE(kill.join(' ').toStdString());
            EXPECT_EQ(killedThen(sample, kill, conditions), expected);
        }
    }
    EXPECT_GT(samples, 0) << "no sample record of kind " << int(kind);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, KillTable, ::testing::ValuesIn(AllRecordKinds),
                         [](const ::testing::TestParamInfo<RecordKind>& test) {
                             return "Kind" + std::to_string(int(test.param));
                         });

} // namespace
} // namespace tally
