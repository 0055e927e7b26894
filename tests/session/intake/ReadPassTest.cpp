#include "session/intake/ReadPass.h"

#include "IntakeFixture.h"
#include "basestation/BaseStation.h"
#include "basestation/StationPort.h"
#include "fixtures/FailingSyncs.h"
#include "fixtures/FaultyDisk.h"
#include "common/MainWindowStatus.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "common/ValueCrypto.h"
#include "link/CommandSet.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "platform/LongStep.h"
#include "platform/Paths.h"
#include "platform/PostedMessages.h"
#include "platform/PromptService.h"
#include "platform/SettingsStore.h"
#include "session/LiveSessionState.h"
#include "session/ReadPassServices.h"
#include "session/intake/DeadLetters.h"
#include "session/intake/DealRecords.h"
#include "session/intake/IntakeNeighbours.h"
#include "session/intake/LogOnOffRecord.h"
#include "session/intake/PendingRecord.h"
#include "session/intake/PlayerNumberRecord.h"
#include "session/intake/SessionStatus.h"
#include "support/DrivenClock.h"
#include "support/MainWindowStandIn.h"
#include "support/RealDisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace tally;
using namespace tally::db;
using sim::FaultKind;
using tmtest::SessionBuilder;

namespace {

// Section A (link number 1), table 5, round 2: a result of the board (4 S made by North, lead
// H5) and a log-on, in each protocol.
Bytes result(WireProtocol protocol, uint8_t board) {
    if (protocol == WireProtocol::Packet)
        return {5, 0x30, 0, 2, board, 5, 12, 16, 0, 28, 16, 64 + 37};
    return {4, 5, 2, board, 5, 12, 16, 28, 16};
}
Bytes logOn(WireProtocol protocol) {
    return protocol == WireProtocol::Packet ? Bytes{5, 0x00, 0} : Bytes{4, 0x05};
}

// The head record {12} stands for the base station's overload report: the read request is
// answered 12 without data, and the acknowledge drops it.
const Bytes kOverloadReport = {12};

// A session of section A with five tables, the base station in-process on the link's port, and
// the main window's status bar.
class ReadPass : public tmtest::Intake {
protected:
    Database& start(WireProtocol protocol) {
        Database& db = openSession(SessionBuilder().mitchell(5).intermediateData());
        AddDatabaseProperty(db, "SessionStatus", 3, 0);
        sim::StationOptions options;
        options.packetProtocol = protocol == WireProtocol::Packet;
        options.firmware = options.packetProtocol ? "1.2.7" : "2.1";
        m_port.reset();
        m_station = std::make_unique<sim::BaseStation>(options);
        const sim::BaseStation::Command read = m_station->command(4);
        m_station->setCommand(4, [read](sim::BaseStation& s, const Bytes& command) {
            if (!s.records().empty() && s.records().front() == kOverloadReport)
                return sim::Reply{12, {}};
            return read(s, command);
        });
        m_port = std::make_unique<sim::StationPort>(*m_station);
        m_port->open();
        LinkPorts::installServer(m_port.get());
        StationLink.PacketMode = options.packetProtocol ? 1 : 0;
        StationLink.ServerFirmwareText = options.firmware;
        m_protocol = protocol;
        return db;
    }
    sim::BaseStation& station() { return *m_station; }
    void queue(std::initializer_list<Bytes> records) {
        for (const Bytes& record : records)
            m_station->queueRecord(record);
    }
    // Runs a pass, and the next while one ends at its step's bound; gives the session-finished
    // flag they left.
    bool pass(bool finished = false) {
        // A pass at a time until the queue is read.
        while (ReadServerData(finished)) {
        }
        return finished;
    }
    size_t acknowledges() const {
        return size_t(
            std::count(m_station->executed().begin(), m_station->executed().end(), Bytes(1, 22)));
    }
    size_t reads() const {
        return size_t(
            std::count(m_station->executed().begin(), m_station->executed().end(), Bytes(1, 4)));
    }
    static int results() { return sqlite("SELECT COUNT(*) FROM ReceivedData").toInt(); }
    // Each board's result count, "board:count" joined by ",".
    static QString resultsPerBoard() {
        return sqlite("SELECT group_concat(b, ',') FROM (SELECT Board || ':' || COUNT(*) AS b "
                      "FROM ReceivedData GROUP BY Board ORDER BY Board)");
    }
    static int deadLetters() { return DeadLetterStore::open().count(); }
    QString panel(int number) const { return m_main.bar()->panel(number)->text(); }
    void refuseBoard(Database& db, int board) {
        db.execute(QStringLiteral(R"(CREATE TRIGGER "refuse" BEFORE INSERT ON "ReceivedData"
                                     WHEN NEW."Board"=%1 BEGIN SELECT RAISE(ABORT, 'refused');
                                     END)")
                       .arg(board));
    }

    // Two results and a log-on read while the session file refuses them, pass after pass, a
    // quarter of a minute apart: each pass reads the first record alone, none is stored, given
    // up or acknowledged, and the user is told once, with the file and the reason. Once `heal`
    // has run, the next pass stores them all; when the condition comes back, it is told again.
    void expectRecordsKeptUntilHealed(const QString& reason, const std::function<void()>& fail,
                                      const std::function<void()>& heal) {
        // A log-on whose own storing fails is given up at once: this failure is not its own.
        queue({result(m_protocol, 3), logOn(m_protocol), result(m_protocol, 4)});
        const QString file = OpenSession.SessionDatabase.name();
        const auto expectToldOnce = [&](int passes, size_t queued) {
            const size_t told = tmtest::prompts().messages().size();
            const qsizetype logged = errorLog().size();
            const size_t acknowledged = acknowledges();
            tmtest::prompts().answerMessage(PromptResult::Ok);
            for (int delivery = 1; delivery <= passes; ++delivery) {
                SCOPED_TRACE(delivery);
                const size_t read = reads();
                pass();
                tmtest::testClock().advanceMs(15000);
                EXPECT_EQ(reads(), read + 1);
                EXPECT_EQ(acknowledges(), acknowledged);
                EXPECT_EQ(station().records().size(), queued);
            }
            EXPECT_EQ(panel(3), "ERRORS DURING READING! CHECK LOG FILES");
            EXPECT_FALSE(QFile::exists(DeadLetterStore::defaultPath()));
            ASSERT_EQ(tmtest::prompts().messages().size(), told + 1);
            const QString text = tmtest::prompts().messages().back().text;
            EXPECT_TRUE(text.contains(file) && text.contains(reason)) << text.toStdString();
            EXPECT_EQ(errorLog().mid(logged).count(file), 1) << errorLog().toStdString();
        };
        fail();
        expectToldOnce(4, 3);

        heal();
        pass();
        EXPECT_TRUE(station().records().empty());
        EXPECT_EQ(acknowledges(), 3u);
        EXPECT_EQ(resultsPerBoard(), "3:1,4:1");
        EXPECT_EQ(sqlite(R"(SELECT LogOnOff FROM Tables WHERE Section=1 AND "Table"=5)"), "1");

        queue({result(m_protocol, 5)});
        fail();
        expectToldOnce(3, 1);
        heal();
        pass();
        EXPECT_EQ(resultsPerBoard(), "3:1,4:1,5:1");
        EXPECT_FALSE(QFile::exists(DeadLetterStore::defaultPath()));
    }

    // Two results read in one pass, the session file failing by `fail` as the second is read,
    // after the first was stored and acknowledged: the second meets the file's condition, not a
    // failure of its own. It stays at the base station, unacknowledged and never given up, for
    // as many passes as the condition lasts, and the user is told once, with the file and the
    // reason. Once `heal` has run, the next pass stores it: each result is there once.
    void expectTheSecondKeptUntilHealed(const QString& reason, const std::function<void()>& fail,
                                        const std::function<void()>& heal) {
        const sim::BaseStation::Command read = station().command(4);
        station().setCommand(
            4, [read, fail, reads = 0](sim::BaseStation& s, const Bytes& command) mutable {
                if (++reads == 2)
                    fail();
                return read(s, command);
            });
        queue({result(m_protocol, 3), result(m_protocol, 4)});
        const size_t told = tmtest::prompts().messages().size();
        const qsizetype logged = errorLog().size();
        tmtest::prompts().answerMessage(PromptResult::Ok);
        for (int delivery = 1; delivery <= 5; ++delivery) {
            SCOPED_TRACE(delivery);
            pass();
            tmtest::testClock().advanceMs(15000);
            EXPECT_EQ(acknowledges(), 1u);
            EXPECT_EQ(station().records().size(), 1u);
        }
        EXPECT_EQ(resultsPerBoard(), "3:1");
        EXPECT_FALSE(QFile::exists(DeadLetterStore::defaultPath()));
        ASSERT_EQ(tmtest::prompts().messages().size(), told + 1);
        const QString text = tmtest::prompts().messages().back().text;
        const QString file = OpenSession.SessionDatabase.name();
        EXPECT_TRUE(text.contains(file) && text.contains(reason)) << text.toStdString();
        // One line, the file's: none of a record that failed.
        const QString lines = errorLog().mid(logged);
        EXPECT_EQ(lines.count("ErrNr="), 1) << lines.toStdString();
        EXPECT_EQ(lines.count(file), 1) << lines.toStdString();

        heal();
        pass();
        EXPECT_TRUE(station().records().empty());
        EXPECT_EQ(acknowledges(), 2u);
        EXPECT_EQ(resultsPerBoard(), "3:1,4:1");
        EXPECT_FALSE(QFile::exists(DeadLetterStore::defaultPath()));
        EXPECT_EQ(tmtest::prompts().pendingAnswers(), 0u);
    }

    // A condition of the session file that every record meets while it lasts.
    struct FileCondition {
        const char* name;
        const char* reason; // in what the user is told
        std::function<void()> fail;
        std::function<void()> heal;
    };
    // The session's disk full, failing or read-only (its disk alone: the logs and the dead
    // letters have room), and another program's connection, kept in `other`, holding the
    // session's write lock.
    static std::vector<FileCondition> fileConditions(tmtest::FaultyDisk& disk,
                                                     std::optional<Database>& other,
                                                     std::optional<Transaction>& otherWrites) {
        using Fault = tmtest::FaultyDisk::Fault;
        const auto onDisk = [&disk](Fault fault) {
            return [&disk, fault] {
                disk.fail(fault,
                          QFile::encodeName(OpenSession.SessionDatabase.name()).toStdString());
            };
        };
        return {
            {"full disk", "Not enough space on disk", onDisk(Fault::DiskFull), onDisk(Fault::None)},
            {"I/O error", "Disk or network error", onDisk(Fault::WriteError), onDisk(Fault::None)},
            {"read-only", "The session database is read-only. (error 3027)",
             onDisk(Fault::ReadOnly), onDisk(Fault::None)},
            {"locked by another program", "(error 3218)",
             [&] {
                 other = Database::open(OpenSession.SessionDatabase.name());
                 otherWrites.emplace(*other);
             },
             [&] {
                 otherWrites.reset();
                 other.reset();
             }},
        };
    }
    // The session, with no results, in `folder` (a small volume of its own) as the open session.
    void startOn(const QString& folder) {
        Database& db = start(WireProtocol::Packet);
        db.execute("DELETE FROM ReceivedData");
        const QString built = db.name();
        db.close();
        ASSERT_TRUE(QFile::copy(built, folder + "/session.tsd"));
        OpenSession.SessionDatabase = Database::open(folder + "/session.tsd");
    }

    WireProtocol m_protocol = WireProtocol::Packet;

private:
    std::unique_ptr<sim::BaseStation> m_station;
    std::unique_ptr<sim::StationPort> m_port;
    tmtest::MainWindowStandIn m_main;
};

// A small volume of its own (tmpfs), mounted while it lives; only root may mount one.
class SmallVolume {
public:
    explicit SmallVolume(const QString& folder) : m_folder(QFile::encodeName(folder)) {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=4m") == 0;
    }
    ~SmallVolume() {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool mounted() const { return m_mounted; }
    // Writes a file of zeros until the volume has no room left.
    void fill(const QString& file) const {
        QFile filler(file);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, '\0');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// The director calls listed: "A5/3" for table 5 of section A calling in round 3.
struct RecordingCallList final : DirectorCallList {
    QStringList rows;
    void addCallOnTop(const QString& letter, int16_t table, int16_t round,
                      const QString&) override {
        rows << letter + QString::number(table) + u'/' + QString::number(round);
    }
};

// What the deals' analysis and sending were asked, in order. A storing one stores each analysis
// in the session, as the program's own analysis does.
struct RecordingHandRecords final : HandRecordServices {
    bool storing = false;
    QStringList calls;
    void prepare() override { calls << "prepare"; }
    void evaluate(SectionId section, int16_t board) override {
        if (storing)
            OpenSession.SessionDatabase.execute(
                R"(INSERT INTO HandEvaluation (Section, Board) VALUES (?, ?))",
                {section.value, board});
        calls << QStringLiteral("evaluate %1").arg(board);
    }
    void send(SectionId, QString&, int16_t board, int16_t) override {
        calls << QStringLiteral("send %1").arg(board);
    }
    // The calls for deals, without the preparing of each pass.
    QStringList dealCalls() const {
        QStringList deals = calls;
        deals.removeAll(QStringLiteral("prepare"));
        return deals;
    }
};

const WireProtocol kBoth[] = {WireProtocol::Packet, WireProtocol::Byte};

QString name(WireProtocol protocol) {
    return protocol == WireProtocol::Packet ? "packet" : "byte";
}

} // namespace

TEST_F(ReadPass, TheQueueIsDrainedByKind) {
    struct Case {
        const char* name;
        std::function<std::vector<Bytes>(WireProtocol)> records;
        std::vector<sim::Fault> faults;
        std::vector<PromptResult> answers;
        int stored;
        int dead;
        size_t left;
        const char* programLog; // the pass's last program-log line ends so; empty: none
    };
    const Case cases[] = {
        {"empty queue", [](WireProtocol) { return std::vector<Bytes>{}; }, {}, {}, 0, 0, 0, ""},
        {"a result and a log-on",
         [](WireProtocol p) {
             return std::vector<Bytes>{result(p, 7), logOn(p)};
         },
         {},
         {},
         1,
         0,
         0,
         "table 5 has logged on"},
        {"overload report 12 and record 255, then a result",
         [](WireProtocol p) {
             return std::vector<Bytes>{kOverloadReport, {255}, result(p, 7)};
         },
         {},
         {PromptResult::Ok, PromptResult::Ok},
         1,
         0,
         0,
         ""},
        {"empty and unmatched records",
         [](WireProtocol p) {
             return p == WireProtocol::Packet
                        ? std::vector<Bytes>{{5, 0x20, 0}, {5, 0x50, 0, 1, 2, 3, 4}}
                        : std::vector<Bytes>{{4, 5, 0}, {4, 5, 70, 1}};
         },
         {},
         {},
         0,
         0,
         0,
         ""},
        {"a result erased twice at the table gets one erasure entry",
         [](WireProtocol p) {
             const Bytes erased =
                 p == WireProtocol::Packet ? Bytes{5, 0x30, 0, 2, 7} : Bytes{4, 5, 2, 7};
             return std::vector<Bytes>{result(p, 7), erased, erased};
         },
         {},
         {},
         2,
         0,
         0,
         "Result erased"},
        {"unknown section: No drops it, the next is stored",
         [](WireProtocol p) {
             Bytes unknown = result(p, 8);
             unknown[p == WireProtocol::Packet ? 2 : 0] = p == WireProtocol::Packet ? 5 : 4 * 6;
             return std::vector<Bytes>{unknown, result(p, 7)};
         },
         {},
         {PromptResult::No},
         1,
         1,
         0,
         ""},
        {"corrupt data",
         [](WireProtocol p) { return std::vector<Bytes>{result(p, 7)}; },
         {{FaultKind::ForceResponse, 1, 1, 17}},
         {PromptResult::Ok},
         0,
         0,
         1,
         "Server data has been corrupted."},
        {"failed exchange",
         [](WireProtocol p) { return std::vector<Bytes>{result(p, 7)}; },
         {{FaultKind::MuteAnswer, 1, 1000}},
         {},
         0,
         0,
         1,
         "Error while receiving data from server ("},
    };
    for (const WireProtocol protocol : kBoth) {
        for (const Case& c : cases) {
            SCOPED_TRACE((name(protocol) + ": " + c.name).toStdString());
            Database& db = start(protocol);
            db.execute("DELETE FROM ReceivedData");
            const QString logBefore = programLog();
            const int deadBefore = deadLetters();
            for (const Bytes& record : c.records(protocol))
                station().queueRecord(record);
            for (const sim::Fault& fault : c.faults)
                station().inject(fault);
            for (const PromptResult answer : c.answers)
                tmtest::prompts().answerMessage(answer);
            RunningSession.ResumeRetrievalAfterReconnect = false;
            pass();
            EXPECT_EQ(results(), c.stored);
            EXPECT_EQ(deadLetters() - deadBefore, c.dead);
            EXPECT_EQ(station().records().size(), c.left);
            EXPECT_EQ(tmtest::prompts().pendingAnswers(), 0u);
            const QString added = programLog().mid(logBefore.size()).trimmed();
            if (*c.programLog) {
                EXPECT_TRUE(added.section("\r\n", -1).contains(c.programLog))
                    << added.toStdString();
            }
            EXPECT_EQ(RunningSession.ResumeRetrievalAfterReconnect, c.left > 0);
        }
    }
}

// A pass is one short step of the main loop: under a stream of records that each take long (a
// slow disk), it ends once it has run its bound, after the record under way, saying that records
// are left; the next pass takes the rest in their order, and none is stored twice.
TEST_F(ReadPass, APassEndsAtItsBoundAndTheNextTakesTheRest) {
    start(WireProtocol::Packet);
    tmtest::DrivenClock clock;
    // Each record stored and acknowledged takes the whole bound (the driven clock runs on with
    // the real one as well, so a part of the bound would leave the count to the machine's load).
    const sim::BaseStation::Command acknowledge = station().command(22);
    station().setCommand(22, [acknowledge, &clock](sim::BaseStation& s, const Bytes& command) {
        clock.advanceMs(kReadStepMs);
        return acknowledge(s, command);
    });
    queue({result(WireProtocol::Packet, 1), result(WireProtocol::Packet, 2),
           result(WireProtocol::Packet, 3), result(WireProtocol::Packet, 4)});
    bool finished = false;
    EXPECT_TRUE(ReadServerData(finished));
    EXPECT_EQ(acknowledges(), 1u);
    EXPECT_EQ(station().records().size(), 3u);
    pass();
    EXPECT_EQ(acknowledges(), 4u);
    EXPECT_EQ(resultsPerBoard(), "1:1,2:1,3:1,4:1");
    EXPECT_FALSE(ReadServerData(finished)) << "the queue is read empty";
}

TEST_F(ReadPass, UnexplainedAnswersEndThePassAfterTwentyInARow) {
    for (const WireProtocol protocol : kBoth) {
        SCOPED_TRACE(name(protocol).toStdString());
        start(protocol);
        station().setCommand(4, [](sim::BaseStation&, const Bytes&) { return sim::Reply{10, {}}; });
        const QString logBefore = programLog();
        pass();
        EXPECT_EQ(reads(), 20u);
        EXPECT_EQ(acknowledges(), 0u);
        EXPECT_EQ(programLog().mid(logBefore.size()).count("\r\n"), 1);
        EXPECT_TRUE(RunningSession.ResumeRetrievalAfterReconnect);
        EXPECT_FALSE(RunningSession.DataRetrievalActive);
    }
}

// The file took a result just before: the failure of the next is its own. Retried, it stays
// first in the queue, the records behind it wait, and it is stored once it can be.
TEST_F(ReadPass, ARetriedRecordStaysQueuedUntilItCanBeStoredOnce) {
    for (const WireProtocol protocol : kBoth) {
        SCOPED_TRACE(name(protocol).toStdString());
        Database& db = start(protocol);
        refuseBoard(db, 7);
        queue({result(protocol, 6), result(protocol, 7), result(protocol, 8)});
        tmtest::prompts().answerMessage(PromptResult::Yes);
        pass();
        EXPECT_EQ(station().records().size(), 2u);
        EXPECT_EQ(acknowledges(), 1u);
        EXPECT_EQ(panel(3), "ERRORS DURING READING! CHECK LOG FILES");
        EXPECT_TRUE(errorLog().contains("ETID=4; ErrNr=")) << errorLog().toStdString();

        db.execute(R"(DROP TRIGGER "refuse")");
        pass();
        EXPECT_EQ(resultsPerBoard(), "6:1,7:1,8:1");
        EXPECT_TRUE(station().records().empty());
        EXPECT_EQ(deadLetters(), 0);
    }
}

// Only the director's No gives a refused record up: Yes keeps it first in the queue however many
// passes follow, with the records behind it.
TEST_F(ReadPass, ARecordThatCannotBeStoredGoesToTheDeadLettersOnlyOnTheDirectorsNo) {
    struct Case {
        const char* name;
        std::vector<PromptResult> answers; // one pass each
        bool setAside;
    };
    const Case cases[] = {
        {"the user answers No", {PromptResult::No}, true},
        {"Yes four times", {PromptResult::Yes, PromptResult::Yes, PromptResult::Yes,
                            PromptResult::Yes}, false},
        {"Yes three times, then No", {PromptResult::Yes, PromptResult::Yes, PromptResult::Yes,
                                      PromptResult::No}, true},
    };
    for (const WireProtocol protocol : kBoth) {
        for (const Case& c : cases) {
            SCOPED_TRACE((name(protocol) + ": " + c.name).toStdString());
            Database& db = start(protocol);
            db.execute("DELETE FROM ReceivedData");
            refuseBoard(db, 7);
            const int deadBefore = deadLetters();
            // Board 6 shows that the file takes results: board 7's failure is its own.
            queue({result(protocol, 6), result(protocol, 7), result(protocol, 8)});
            const size_t asked = tmtest::prompts().messages().size();
            for (const PromptResult answer : c.answers) {
                tmtest::prompts().answerMessage(answer);
                pass();
            }
            // Asked on every delivery: a Yes is an answer for that delivery only.
            EXPECT_EQ(tmtest::prompts().messages().size() - asked, c.answers.size());
            if (!c.setAside) {
                EXPECT_EQ(resultsPerBoard(), "6:1");
                EXPECT_EQ(station().records().size(), 2u);
                EXPECT_EQ(deadLetters(), deadBefore);
                db.execute(R"(DROP TRIGGER "refuse")");
                continue;
            }
            EXPECT_EQ(resultsPerBoard(), "6:1,8:1");
            EXPECT_TRUE(station().records().empty());
            ASSERT_EQ(deadLetters() - deadBefore, 1);
            const DeadLetter letter = DeadLetterStore::open().list().back();
            EXPECT_EQ(letter.Record, result(protocol, 7));
            EXPECT_EQ(letter.Step, 4);
            EXPECT_EQ(letter.Table, 5);
            EXPECT_TRUE(errorLog().contains(
                QStringLiteral("ReadServerData: a record that could not be stored was given up; "
                               "its copy is dead letter %1 in %2")
                    .arg(letter.ID)
                    .arg(DeadLetterStore::defaultPath())))
                << errorLog().toStdString();
            db.execute(R"(DROP TRIGGER "refuse")");
        }
    }
}

// A record that the dead letters cannot take either is kept in the queue: it is never
// acknowledged without a copy. The status bar says where the copies fail and what it costs, and
// once a copy is made again the record goes, and the records behind it are read.
TEST_F(ReadPass, ARecordTheDeadLettersCannotTakeStaysQueued) {
    Database& db = start(WireProtocol::Packet);
    refuseBoard(db, 7);
    // The dead-letter file cannot be made: a folder has its name, and the name it would be moved
    // aside to is taken by a folder that holds something.
    ASSERT_TRUE(QDir().mkpath(DeadLetterStore::defaultPath()));
    ASSERT_TRUE(QDir().mkpath(DeadLetterStore::defaultPath() + ".linked-" +
                              tmtest::testClock().now().toString("yyyyMMdd-HHmmss-zzz") +
                              "/kept"));
    queue({result(m_protocol, 6), result(m_protocol, 7), result(m_protocol, 8)});
    tmtest::prompts().answerMessage(PromptResult::No);
    pass();
    EXPECT_EQ(acknowledges(), 1u);
    EXPECT_EQ(station().records().size(), 2u);
    EXPECT_EQ(results(), 1);
    EXPECT_TRUE(panel(3).startsWith("The records given up cannot be copied to the disk (" +
                                    DeadLetterStore::defaultPath() + ": "))
        << panel(3).toStdString();
    EXPECT_TRUE(panel(3).endsWith("A record that cannot be stored stays first in the base "
                                  "station's queue, and the records behind it wait."));
    EXPECT_TRUE(errorLog().contains("ReadServerData: dead letter")) << errorLog().toStdString();
    EXPECT_FALSE(PendingRecord(db).isSet());

    // The No stands: the record is not asked about again.
    pass();
    EXPECT_EQ(station().records().size(), 2u);
    ASSERT_TRUE(QDir().rmdir(DeadLetterStore::defaultPath()));
    pass();
    EXPECT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_TRUE(station().records().empty());
    EXPECT_EQ(results(), 2);
    EXPECT_EQ(DeadLetterStore::open().list().size(), 1u);
    EXPECT_FALSE(panel(3).startsWith("The records given up")) << panel(3).toStdString();
}

// A copy whose sync failed after its commit is in the file: its record stays queued, unanswered
// at the base station, and the next pass finds that copy by its record, confirms it on the disk
// and acknowledges the record: one dead letter for each record set aside, named in the error
// log. A record asked about and one set aside unasked alike.
TEST_F(ReadPass, ADeadLetterWhoseSyncFailedIsFoundAgainNeverAddedTwice) {
    const struct {
        const char* name;
        Bytes record;
        bool asked;
    } cases[] = {
        {"a result the director gives up", result(WireProtocol::Packet, 7), true},
        {"a log-on set aside unasked", logOn(WireProtocol::Packet), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Database& db = start(WireProtocol::Packet);
        db.execute("DELETE FROM ReceivedData");
        refuseBoard(db, 7);
        db.execute(R"(CREATE TRIGGER "refuseLogOn" BEFORE UPDATE OF "LogOnOff" ON "Tables"
                      WHEN NEW."Table"=5 BEGIN SELECT RAISE(ABORT, 'refused'); END)");
        for (const char* file : {"", "-wal", "-shm"})
            QFile::remove(DeadLetterStore::defaultPath() + file);
        ASSERT_EQ(deadLetters(), 0); // the store is there before its sync fails
        queue({c.record, result(m_protocol, 8)});
        tmtest::prompts().answerMessage(c.asked ? PromptResult::No : PromptResult::Ok);
        {
            const tmtest::FailingSyncs failing(DeadLetterStore::defaultPath() + "-wal",
                                               tmtest::FailingSyncs::Calls::Every);
            pass();
            ASSERT_GT(failing.asked(), 0);
        }
        EXPECT_EQ(acknowledges(), 0u);
        EXPECT_EQ(station().records().size(), 2u);
        EXPECT_EQ(deadLetters(), 1);
        EXPECT_TRUE(errorLog().contains("ReadServerData: dead letter 1 in " +
                                        DeadLetterStore::defaultPath() +
                                        " is written but not confirmed on the disk"))
            << errorLog().toStdString();
        EXPECT_TRUE(panel(3).startsWith("The records given up are copied but not confirmed on "
                                        "the disk"))
            << panel(3).toStdString();

        pass();
        EXPECT_TRUE(station().records().empty());
        EXPECT_EQ(resultsPerBoard(), "8:1");
        EXPECT_EQ(deadLetters(), 1);
        EXPECT_EQ(DeadLetterStore::open().list().front().Record, c.record);
        EXPECT_TRUE(errorLog().contains(
            QStringLiteral("its copy is dead letter 1 in %1, written by an earlier attempt")
                .arg(DeadLetterStore::defaultPath())))
            << errorLog().toStdString();
        EXPECT_FALSE(panel(3).startsWith("The records given up")) << panel(3).toStdString();
        // Told once, of the letter the director finds.
        const qsizetype told = std::count_if(
            tmtest::prompts().messages().begin(), tmtest::prompts().messages().end(),
            [](const MessageRequest& m) { return m.text.contains("Its copy is dead letter 1"); });
        EXPECT_EQ(told, c.asked ? 0 : 1);
        tmtest::prompts().clear();
    }
}

// A dead-letter store that cannot be read is moved aside with one line in the error log, and a
// new one takes the record that failed: the records behind it are read.
TEST_F(ReadPass, AnUnreadableDeadLetterStoreIsSetAsideAndANewOneTakesTheRecord) {
    Database& db = start(WireProtocol::Packet);
    db.execute("DELETE FROM ReceivedData");
    refuseBoard(db, 7);
    const QString path = DeadLetterStore::defaultPath();
    const QByteArray damaged(8192, 'x');
    tmtest::writeTextFile(path, damaged);
    const qsizetype logged = errorLog().count("moved aside");
    queue({result(m_protocol, 6), result(m_protocol, 7), result(m_protocol, 8)});
    tmtest::prompts().answerMessage(PromptResult::No);
    pass();
    EXPECT_EQ(resultsPerBoard(), "6:1,8:1");
    EXPECT_TRUE(station().records().empty());
    ASSERT_EQ(DeadLetterStore::open().list().size(), 1u);
    EXPECT_EQ(DeadLetterStore::open().list().back().Record, result(m_protocol, 7));
    EXPECT_EQ(errorLog().count("moved aside"), logged + 1) << errorLog().toStdString();
    EXPECT_TRUE(errorLog().contains("DeadLetters: the store " + path)) << errorLog().toStdString();
    const QDir folder = QFileInfo(path).dir();
    const QStringList aside = folder.entryList({"DeadLetters.db.unreadable-*"});
    ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
    QFile kept(folder.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
}

// However many records fail in one pass, each goes to the dead letters only on its own No: a Yes
// keeps its record first in the queue with those behind it. Each question names its record.
TEST_F(ReadPass, EveryRefusedRecordOfAPassIsAskedAndOnlyANoSetsItAside) {
    const struct {
        const char* name;
        int noAnswers; // then Yes
        size_t questions;
        int dead;
        size_t left;
    } cases[] = {
        {"the tenth is retried", 9, 10, 9, 3},
        {"the twelfth is retried", 11, 12, 11, 1},
        {"all twelve are set aside", 12, 12, 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Database& db = start(WireProtocol::Packet);
        db.execute(R"(CREATE TRIGGER "refuse" BEFORE INSERT ON "ReceivedData"
                      WHEN NEW."Board"<=12 BEGIN SELECT RAISE(ABORT, 'refused'); END)");
        const int deadBefore = deadLetters();
        const size_t asked = tmtest::prompts().messages().size();
        station().queueRecord(result(m_protocol, 13));
        for (uint8_t board = 1; board <= 12; ++board)
            station().queueRecord(result(m_protocol, board));
        for (size_t question = 0; question < c.questions; ++question)
            tmtest::prompts().answerMessage(int(question) < c.noAnswers ? PromptResult::No
                                                                        : PromptResult::Yes);
        pass();
        EXPECT_EQ(deadLetters() - deadBefore, c.dead);
        EXPECT_EQ(station().records().size(), c.left);
        EXPECT_EQ(tmtest::prompts().pendingAnswers(), 0u);
        EXPECT_EQ(resultsPerBoard(), "13:1");
        ASSERT_EQ(tmtest::prompts().messages().size() - asked, c.questions);
        EXPECT_TRUE(tmtest::prompts().messages()[asked].text.endsWith(
            "This data package: result of table A5, round 2, board 1."))
            << tmtest::prompts().messages()[asked].text.toStdString();
        db.execute(R"(DROP TRIGGER "refuse")");
        db.execute("DELETE FROM ReceivedData");
    }
}

// The question reads in the director's language, naming the record by the texts table's words.
TEST_F(ReadPass, TheQuestionAboutARefusedRecordReadsInTheLanguage) {
    const struct {
        int language;
        const char* question;
    } cases[] = {
        {English, "An error occurred while reading data from the server. See error log file for "
                  "error description.\r\rClick Yes to retry processing this data package.\rClick "
                  "No to ignore this data package and resume with the next package.\r\rThis data "
                  "package: result of table A5, round 2, board 7."},
        {German, "Beim Lesen der Daten vom Server ist ein Fehler aufgetreten. Die "
                 "Fehlerbeschreibung steht in der Fehlerprotokolldatei.\r\rKlicken Sie auf Ja, um "
                 "dieses Datenpaket erneut zu verarbeiten.\rKlicken Sie auf Nein, um dieses "
                 "Datenpaket zu übergehen und mit dem nächsten Paket fortzufahren.\r\rDieses "
                 "Datenpaket: Ergebnis, Tisch A5, Runde 2, Board 7."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        Database& db = start(WireProtocol::Packet);
        refuseBoard(db, 7);
        queue({result(m_protocol, 7)});
        const size_t asked = tmtest::prompts().messages().size();
        tmtest::prompts().answerMessage(PromptResult::No);
        SetLanguage(c.language);
        pass();
        SetLanguage(English);
        ASSERT_EQ(tmtest::prompts().messages().size(), asked + 1);
        EXPECT_EQ(tmtest::prompts().messages()[asked].text, QString::fromUtf8(c.question));
    }
}

// Table 4 logs on, table 5's log-on fails on its own: it is never kept queued, so it is set aside
// without a question, whose Yes could retry nothing, and the director is told what went.
// The notice reads in the director's language.
TEST_F(ReadPass, AFailedLogOnIsSetAsideUnaskedWithItsDeadLetterAndTheNextRecordNormally) {
    const struct {
        int language;
        const char* starts;
        const char* ends; // %1 the dead letter, %2 the store
    } cases[] = {
        {English,
         "A data package from the server can never be stored and was set aside: log-on of "
         "table A5 (",
         "Its copy is dead letter %1 in %2."},
        {French,
         "Un paquet de données du serveur ne pourra jamais être enregistré et a été mis de "
         "côté : log-on, table A5 (",
         "Sa copie est conservée sous le numéro %1 dans %2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        Database& db = start(WireProtocol::Packet);
        db.execute(R"(CREATE TRIGGER "refuse" BEFORE UPDATE OF "LogOnOff" ON "Tables"
                      WHEN NEW."Table"=5 BEGIN SELECT RAISE(ABORT, 'refused'); END)");
        queue({{4, 0x00, 0}, logOn(m_protocol), result(m_protocol, 7)});
        const size_t shown = tmtest::prompts().messages().size();
        const int deadBefore = deadLetters();
        tmtest::prompts().answerMessage(PromptResult::Ok);
        SetLanguage(c.language);
        pass();
        SetLanguage(English);
        EXPECT_TRUE(station().records().empty());
        EXPECT_EQ(acknowledges(), 3u);
        EXPECT_EQ(deadLetters(), deadBefore + 1);
        EXPECT_EQ(resultsPerBoard(), "7:1");
        ASSERT_EQ(tmtest::prompts().messages().size(), shown + 1);
        const MessageRequest& notice = tmtest::prompts().messages()[shown];
        EXPECT_EQ(notice.buttons, PromptButtons::Ok);
        EXPECT_TRUE(notice.text.startsWith(QString::fromUtf8(c.starts)))
            << notice.text.toStdString();
        EXPECT_TRUE(notice.text.endsWith(QString::fromUtf8(c.ends).arg(
            QString::number(deadBefore + 1), DeadLetterStore::defaultPath())))
            << notice.text.toStdString();
    }
}

// The acknowledge's answer lost after the base station dropped the record, or the acknowledge
// lost before it did: either way each record is stored once and none is dropped unread.
TEST_F(ReadPass, ALostAcknowledgeNeitherDuplicatesNorDropsARecord) {
    for (const WireProtocol protocol : kBoth) {
        for (const bool stationKeptIt : {false, true}) {
            SCOPED_TRACE((name(protocol) + (stationKeptIt ? ": 22 lost" : ": answer to 22 lost"))
                             .toStdString());
            Database& db = start(protocol);
            db.execute("DELETE FROM ReceivedData");
            const sim::BaseStation::Command acknowledge = station().command(22);
            station().setCommand(22, [acknowledge, stationKeptIt, calls = 0](
                                         sim::BaseStation& s, const Bytes& command) mutable {
                // The first and third acknowledges lose their answer.
                const bool lost = ++calls == 1 || calls == 3;
                if (lost)
                    s.inject({FaultKind::MuteAnswer, 0, 1});
                if (lost && stationKeptIt)
                    return sim::Reply{7, {}};
                return acknowledge(s, command);
            });
            queue({result(protocol, 7), result(protocol, 8), logOn(protocol), result(protocol, 9)});
            pass();
            EXPECT_EQ(resultsPerBoard(), "7:1,8:1,9:1");
            EXPECT_TRUE(station().records().empty());
            EXPECT_EQ(acknowledges(), stationKeptIt ? 6u : 4u);
            EXPECT_FALSE(PendingRecord(db).isSet());
        }
    }
}

// The session file moved away under the pass: the next record is not read, it stays queued.
TEST_F(ReadPass, ASessionFileGoneMidPassEndsThePassBeforeTheNextRecord) {
    Database& db = start(WireProtocol::Packet);
    db.execute("DELETE FROM ReceivedData");
    const QString file = db.name();
    const sim::BaseStation::Command acknowledge = station().command(22);
    station().setCommand(22, [acknowledge, file](sim::BaseStation& s, const Bytes& command) {
        const sim::Reply reply = acknowledge(s, command);
        QFile::rename(file, file + ".moved");
        return reply;
    });
    queue({result(m_protocol, 7), result(m_protocol, 8)});
    tmtest::prompts().answerMessage(PromptResult::Ok);
    pass();
    ASSERT_TRUE(QFile::rename(file + ".moved", file));
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.contains(file));
    EXPECT_EQ(resultsPerBoard(), "7:1");
    EXPECT_EQ(station().records().size(), 1u);
    EXPECT_EQ(acknowledges(), 1u);
    EXPECT_TRUE(programLog().contains(GetText(721))) << programLog().toStdString();
    EXPECT_EQ(panel(2), "Status: idle");
}

// A close asked while a pass reads (the director's, a signal's) ends the pass after the record
// under way: the records behind it stay queued at the base station for the next start, and the
// close runs once the pass has ended.
TEST_F(ReadPass, ACloseAskedMidPassEndsThePassAfterTheRecordUnderWay) {
    Database& db = start(WireProtocol::Packet);
    db.execute("DELETE FROM ReceivedData");
    int closes = 0;
    const sim::BaseStation::Command acknowledge = station().command(22);
    station().setCommand(22, [acknowledge, &closes](sim::BaseStation& s, const Bytes& command) {
        LongStep::closeAfterSteps("close the main window", [&closes] { ++closes; });
        return acknowledge(s, command);
    });
    queue({result(m_protocol, 7), result(m_protocol, 8), result(m_protocol, 9)});
    {
        const LongStep tick({}); // the main loop's tick that runs the pass
        pass();
    }
    EXPECT_EQ(resultsPerBoard(), "7:1");
    EXPECT_EQ(acknowledges(), 1u);
    EXPECT_EQ(station().records().size(), 2u);
    EXPECT_EQ(closes, 0) << "the close ran inside the pass";
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
}

// A failure that the first record of a pass meets is the computer's, not the record's, whatever
// its number: the records stay at the base station until the file takes them again. A lock is
// told once it has held the records back half a minute.
TEST_F(ReadPass, ASessionFileThatRefusesTheFirstRecordKeepsEveryRecordAtTheBaseStation) {
    tmtest::FaultyDisk disk;
    std::optional<Database> other;
    std::optional<Transaction> otherWrites;
    std::vector<FileCondition> cases = fileConditions(disk, other, otherWrites);
    // The record is in the file, but not known to be on the disk: not acknowledged.
    cases.push_back({"sync refused", "(error 3043)",
                     [&disk] {
                         disk.fail(tmtest::FaultyDisk::Fault::SyncError,
                                   QFile::encodeName(OpenSession.SessionDatabase.name())
                                       .toStdString());
                     },
                     [&disk] {
                         disk.fail(tmtest::FaultyDisk::Fault::None,
                                   QFile::encodeName(OpenSession.SessionDatabase.name())
                                       .toStdString());
                     }});
    for (const FileCondition& c : cases) {
        SCOPED_TRACE(c.name);
        Database& db = start(WireProtocol::Packet);
        db.execute("DELETE FROM ReceivedData");
        expectRecordsKeptUntilHealed(c.reason, c.fail, c.heal);
        // Closed on the file system it was opened on.
        db.close();
    }
}

// While a pass reads, its statements do not wait for another program's lock, so that the window
// never sleeps on it; the wait is as before after the pass.
TEST_F(ReadPass, APassDoesNotWaitForAnotherProgramsLock) {
    Database& db = start(WireProtocol::Packet);
    const auto wait = [] {
        return OpenSession.SessionDatabase.lookup("PRAGMA busy_timeout").toInt32();
    };
    const int opened = wait();
    std::vector<int> reading;
    const sim::BaseStation::Command read = station().command(4);
    station().setCommand(4, [&](sim::BaseStation& s, const Bytes& command) {
        reading.push_back(wait());
        return read(s, command);
    });
    queue({result(m_protocol, 3), result(m_protocol, 4)});
    pass();
    EXPECT_EQ(reading.size(), 3u);
    for (const int ms : reading)
        EXPECT_EQ(ms, 0);
    EXPECT_EQ(wait(), opened);
    EXPECT_EQ(db.lookup("SELECT COUNT(*) FROM ReceivedData").toInt32(), 2);
}

// The same on a real volume that is full, as a USB stick can be, while the data folder (the
// logs, the dead letters) is on another with room.
TEST_F(ReadPass, ASessionOnAFullVolumeKeepsEveryRecordUntilSpaceIsFreed) {
    const QString folder = tmtest::tempRoot() + "/stick";
    const SmallVolume volume(folder);
    if (!volume.mounted())
        GTEST_SKIP() << "mounting a small volume needs root";
    startOn(folder);
    expectRecordsKeptUntilHealed(
        "Not enough space on disk", [&] { volume.fill(folder + "/filler"); },
        [&] { ASSERT_TRUE(QFile::remove(folder + "/filler")); });
    OpenSession.SessionDatabase.close();
}

// The session file fails between two results of one pass: that the file took the first does
// not make the second's failure its own, whatever the condition.
TEST_F(ReadPass, ASessionFileThatFailsAfterARecordOfTheKindKeepsTheNextAtTheBaseStation) {
    tmtest::FaultyDisk disk;
    std::optional<Database> other;
    std::optional<Transaction> otherWrites;
    for (const FileCondition& c : fileConditions(disk, other, otherWrites)) {
        SCOPED_TRACE(c.name);
        Database& db = start(WireProtocol::Packet);
        db.execute("DELETE FROM ReceivedData");
        expectTheSecondKeptUntilHealed(c.reason, c.fail, c.heal);
        db.close();
    }
}

// The same on a real volume that fills up between the two results.
TEST_F(ReadPass, AVolumeThatFillsAfterARecordOfTheKindKeepsTheNextUntilSpaceIsFreed) {
    const QString folder = tmtest::tempRoot() + "/stick";
    const SmallVolume volume(folder);
    if (!volume.mounted())
        GTEST_SKIP() << "mounting a small volume needs root";
    startOn(folder);
    expectTheSecondKeptUntilHealed(
        "Not enough space on disk", [&] { volume.fill(folder + "/filler"); },
        [&] { ASSERT_TRUE(QFile::remove(folder + "/filler")); });
    OpenSession.SessionDatabase.close();
}

// A result that its own table refuses, asked about and kept: while the disk is full the refusal it
// meets is the file's, so nothing is asked and nothing given up however many passes it lasts; once
// the disk has room it is asked again, and a Yes still keeps it. Only the No sets it aside.
TEST_F(ReadPass, ARecordKeptByAYesWaitsUnaskedWhileTheFileIsFullAndGoesOnlyOnANo) {
    using Fault = tmtest::FaultyDisk::Fault;
    tmtest::FaultyDisk disk;
    Database& db = start(WireProtocol::Packet);
    db.execute("DELETE FROM ReceivedData");
    refuseBoard(db, 7);
    queue({result(m_protocol, 6), result(m_protocol, 7), result(m_protocol, 8)});
    tmtest::prompts().answerMessage(PromptResult::Yes);
    pass();
    EXPECT_EQ(resultsPerBoard(), "6:1");
    EXPECT_EQ(station().records().size(), 2u);

    disk.fail(Fault::DiskFull, QFile::encodeName(db.name()).toStdString());
    const size_t told = tmtest::prompts().messages().size();
    tmtest::prompts().answerMessage(PromptResult::Ok);
    for (int delivery = 1; delivery <= 4; ++delivery) {
        SCOPED_TRACE(delivery);
        pass();
        EXPECT_EQ(station().records().size(), 2u);
    }
    EXPECT_EQ(acknowledges(), 1u);
    EXPECT_FALSE(QFile::exists(DeadLetterStore::defaultPath()));
    ASSERT_EQ(tmtest::prompts().messages().size(), told + 1);
    EXPECT_TRUE(tmtest::prompts().messages().back().text.contains("Not enough space on disk"));

    disk.fail(Fault::None);
    for (int delivery = 1; delivery <= 3; ++delivery) {
        tmtest::prompts().answerMessage(PromptResult::Yes);
        pass();
    }
    EXPECT_EQ(station().records().size(), 2u);
    EXPECT_FALSE(QFile::exists(DeadLetterStore::defaultPath()));
    tmtest::prompts().answerMessage(PromptResult::No);
    pass();
    EXPECT_TRUE(station().records().empty());
    EXPECT_EQ(resultsPerBoard(), "6:1,8:1");
    ASSERT_EQ(deadLetters(), 1);
    EXPECT_EQ(DeadLetterStore::open().list().back().Record, result(m_protocol, 7));
    EXPECT_EQ(tmtest::prompts().pendingAnswers(), 0u);
    db.close();
}

// Every kind the pass stores reaches its handler, and a record read again after the answer to
// its acknowledge was lost is only acknowledged again: its rows are there once.
TEST_F(ReadPass, EachKindIsStoredOnceThroughThePass) {
    Bytes deal = {14, 1};
    deal.insert(deal.end(), 13, 0x1B);
    const struct {
        const char* name;
        WireProtocol protocol;
        std::vector<Bytes> records;
        QString sql;
        QString rows;
    } cases[] = {
        {"calls, packet protocol",
         WireProtocol::Packet,
         {{5, 0x80, 0, 0, 2, 3}, {5, 0x80, 0, 2, 0x0B, 0x02}},
         R"(SELECT Round, Board, Counter, Bid FROM BiddingData ORDER BY ID)",
         "2|3|1|1S\n2|3|2|PASS"},
        {"calls, byte protocol",
         WireProtocol::Byte,
         {{4, 0x85, 0, 2, 3}, {4, 0x85, 2, 0x1C}},
         R"(SELECT Round, Board, Counter, Bid FROM BiddingData ORDER BY ID)",
         "2|3|1|3NT"},
        {"cards",
         WireProtocol::Packet,
         {{5, 0x80, 0, 0, 2, 3}, {5, 0x80, 0, 202, 0x3E}},
         R"(SELECT Counter, Card FROM PlayData ORDER BY ID)",
         "1|SA"},
        {"deal entered",
         WireProtocol::Packet,
         {deal},
         R"(SELECT Board, NorthSpades FROM HandRecord)",
         "14|AKQJT98765432"},
        {"deal entered and erased",
         WireProtocol::Packet,
         {deal, {14, 1}},
         R"(SELECT COUNT(*) FROM HandRecord)",
         "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Database& db = start(c.protocol);
        db.execute("DELETE FROM BiddingData");
        db.execute("DELETE FROM PlayData");
        db.execute("DELETE FROM HandRecord");
        db.execute("DELETE FROM PlayerNumbers");
        db.execute(R"(UPDATE "Tables" SET "Group"=1)"); // the deals' scoring group
        LoadSectionTable();
        const int deadBefore = deadLetters();
        const sim::BaseStation::Command acknowledge = station().command(22);
        station().setCommand(
            22, [acknowledge, calls = 0](sim::BaseStation& s, const Bytes& command) mutable {
                // Each first acknowledge of a record loses its answer and the record stays queued.
                if (++calls % 2 == 1) {
                    s.inject({FaultKind::MuteAnswer, 0, 1});
                    return sim::Reply{7, {}};
                }
                return acknowledge(s, command);
            });
        for (const Bytes& record : c.records)
            station().queueRecord(record);
        pass();
        EXPECT_EQ(sqlite(c.sql), c.rows);
        EXPECT_TRUE(station().records().empty());
        EXPECT_EQ(acknowledges(), 2 * c.records.size());
        EXPECT_EQ(deadLetters(), deadBefore);
    }
}

// The deals' analysis is prepared at the start of every pass, before its first record is read,
// so that the first deal entered does not wait for it to load.
TEST_F(ReadPass, TheAnalysisIsPreparedAtThePassStartAheadOfTheFirstDeal) {
    RecordingHandRecords handRecords;
    const HandRecordServices::ScopedInstall installed(handRecords);
    SettingsStore::save(kSettingsApp, "Settings", "AnalyseNewHandrecord", "yes");
    Database& db = start(WireProtocol::Packet);
    db.execute(R"(UPDATE "Tables" SET "Group"=1)"); // the deal's scoring group
    LoadSectionTable();
    Bytes deal = {14, 1};
    deal.insert(deal.end(), 13, 0x1B);
    queue({deal});
    pass();
    EXPECT_EQ(handRecords.calls, QStringList({"prepare", "evaluate 14", "send 14"}));
    // A pass without a deal prepares it all the same.
    pass();
    EXPECT_EQ(handRecords.calls.last(), "prepare");
}

// A director call stores nothing: it is announced after the pass acknowledged nothing else.
TEST_F(ReadPass, ADirectorCallIsAnnouncedThroughThePass) {
    start(WireProtocol::Packet);
    const QString logBefore = programLog();
    queue({{5, 0x00, 0, 3}});
    pass();
    const QString added = programLog().mid(logBefore.size());
    EXPECT_EQ(added.count(GetText(776)), 1) << added.toStdString();
    EXPECT_TRUE(station().records().empty());
    // The sound shipped beside the program is found and played.
    EXPECT_EQ(sounds.played, QStringList{JoinPath(ProgramFolder(), "Sounds/TDcall.wav")});
    EXPECT_FALSE(errorLog().contains("PlayWaveSound")) << errorLog().toStdString();
}

// A call of a section the app does not show stores nothing and sends nothing to the app: it is
// marked pending for its steps all the same, so that when the answer to its acknowledge is lost
// and the base station gives it again, it is announced once.
TEST_F(ReadPass, ADirectorCallGivenAgainAfterALostAcknowledgeIsAnnouncedOnce) {
    start(WireProtocol::Packet);
    ASSERT_FALSE(IsSectionPublishedToApp(1));
    const sim::BaseStation::Command acknowledge = station().command(22);
    station().setCommand(22, [acknowledge, first = true](sim::BaseStation& s,
                                                         const Bytes& command) mutable {
        if (std::exchange(first, false)) {
            s.inject({FaultKind::MuteAnswer, 0, 1});
            return sim::Reply{7, {}};
        }
        return acknowledge(s, command);
    });
    const qsizetype logged = programLog().size();
    queue({{5, 0x00, 0, 3}});
    pass();
    EXPECT_TRUE(station().records().empty());
    EXPECT_EQ(acknowledges(), 2u);
    EXPECT_EQ(programLog().mid(logged).count(GetText(776)), 1);
    EXPECT_EQ(sounds.played.size(), 1);
}

// Director calls of two tables, each paging two pagers: four messages, and the sending is
// started once, after the pass.
TEST_F(ReadPass, DirectorCallsStartThePagerOnceAfterThePass) {
    struct Pagers final : PagerMessages {
        QStringList events;
        bool takesPages() const override { return true; }
        void enqueue(const QString& pager, const QString&) override { events << pager; }
        void startSending() override { events << "start"; }
    } pagers;
    const PagerMessages::ScopedInstall installed(pagers);
    SettingsStore::save(kSettingsApp, "Settings", "PagingSystem", "yes");
    tmtest::writeTextFile(GetTMProfileLocation() + "/MyPagers.csv",
                          "h\r\n\"0000012\",\"A\"\r\n\"0000013\",\"999\"\r\n");
    start(WireProtocol::Packet);
    queue({{5, 0x00, 0, 3}, {6, 0x00, 0, 3}});
    pass();
    EXPECT_EQ(pagers.events, QStringList({"0000012", "0000013", "0000012", "0000013", "start"}));
}

// A table that calls twice in one round sends the same bytes twice: each is a call of its own,
// though the first marks its record pending. Two log lines, two rows, two sounds, two pages.
TEST_F(ReadPass, TwoIdenticalDirectorCallsInOnePassAreTwoCalls) {
    struct Pagers final : PagerMessages {
        QStringList pages;
        bool takesPages() const override { return true; }
        void enqueue(const QString& pager, const QString&) override { pages << pager; }
        void startSending() override {}
    } pagers;
    const PagerMessages::ScopedInstall pagersInstalled(pagers);
    RecordingCallList calls;
    const DirectorCallList::ScopedInstall callsInstalled(calls);
    SettingsStore::save(kSettingsApp, "Settings", "PagingSystem", "yes");
    tmtest::writeTextFile(GetTMProfileLocation() + "/MyPagers.csv", "h\r\n\"0000012\",\"A\"\r\n");
    start(WireProtocol::Packet);
    const qsizetype logged = programLog().size();
    queue({{5, 0x00, 0, 3}, {5, 0x00, 0, 3}});
    pass();
    EXPECT_TRUE(station().records().empty());
    EXPECT_EQ(acknowledges(), 2u);
    EXPECT_EQ(programLog().mid(logged).count(GetText(776)), 2);
    EXPECT_EQ(calls.rows, QStringList({"A5/3", "A5/3"}));
    EXPECT_EQ(sounds.played.size(), 2);
    EXPECT_EQ(pagers.pages, QStringList({"0000012", "0000012"}));
}

// The first of two identical calls is acknowledged, and its marker cannot be cleared: the
// session's disk fails. The second call must not be taken for the first read again: nothing is
// read until the marker is cleared, and then it is a call of its own.
TEST_F(ReadPass, AMarkerThatCouldNotBeClearedStopsReadingUntilItIsCleared) {
    using Fault = tmtest::FaultyDisk::Fault;
    RecordingCallList calls;
    const DirectorCallList::ScopedInstall callsInstalled(calls);
    tmtest::FaultyDisk disk;
    Database& db = start(WireProtocol::Packet);
    const std::string file = QFile::encodeName(db.name()).toStdString();
    const sim::BaseStation::Command acknowledge = station().command(22);
    station().setCommand(22, [acknowledge, &disk, file, first = true](
                                 sim::BaseStation& s, const Bytes& command) mutable {
        if (std::exchange(first, false))
            disk.fail(Fault::WriteError, file);
        return acknowledge(s, command);
    });
    const qsizetype logged = programLog().size();
    tmtest::prompts().answerMessage(PromptResult::Ok);
    queue({{5, 0x00, 0, 3}, {5, 0x00, 0, 3}});
    pass();
    EXPECT_EQ(acknowledges(), 1u);
    const size_t readsBefore = reads();
    pass();
    EXPECT_EQ(reads(), readsBefore);
    EXPECT_EQ(station().records().size(), 1u);
    EXPECT_EQ(calls.rows, QStringList({"A5/3"}));

    disk.fail(Fault::None);
    pass();
    EXPECT_TRUE(station().records().empty());
    EXPECT_EQ(acknowledges(), 2u);
    EXPECT_EQ(programLog().mid(logged).count(GetText(776)), 2);
    EXPECT_EQ(calls.rows, QStringList({"A5/3", "A5/3"}));
    EXPECT_FALSE(PendingRecord(db).isSet());
    db.close();
}

// A deal stored before a kill, its analysis and the deal back still owed, is read again while
// the session's disk fails: the analysis cannot be stored, so it is not done. It stays owed,
// the deal does not go back, and the record stays at the base station until the disk is sound.
TEST_F(ReadPass, AnOwedStepTheSessionFileFailsStaysOwedWithTheRecordQueued) {
    using Fault = tmtest::FaultyDisk::Fault;
    RecordingHandRecords handRecords;
    handRecords.storing = true;
    const HandRecordServices::ScopedInstall installed(handRecords);
    SettingsStore::save(kSettingsApp, "Settings", "AnalyseNewHandrecord", "yes");
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {{"full disk", Fault::DiskFull}, {"I/O error", Fault::WriteError}};
    tmtest::FaultyDisk disk;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handRecords.calls.clear();
        Database& db = start(WireProtocol::Packet);
        db.execute(R"(UPDATE "Tables" SET "Group"=1)"); // the deal's scoring group
        LoadSectionTable();
        Bytes deal = {14, 1};
        deal.insert(deal.end(), 13, 0x1B);
        const QStringList owed = {"analysis", "deal to the base station"};
        {
            Transaction transaction(db);
            const RecordOutcome outcome =
                HandleDealEnteredRecord(ReadIntakeRecord(deal, WireProtocol::Packet));
            ASSERT_EQ(outcome.disposition, RecordDisposition::Stored);
            ASSERT_EQ(outcome.owedSteps().mid(1), owed);
            PendingRecord(db).set(deal, owed);
            transaction.commit();
        }
        queue({deal});
        disk.fail(c.fault, QFile::encodeName(db.name()).toStdString());
        tmtest::prompts().answerMessage(PromptResult::Ok);
        const size_t told = tmtest::prompts().messages().size();
        pass();
        pass();
        EXPECT_EQ(acknowledges(), 0u);
        EXPECT_EQ(station().records().size(), 1u);
        EXPECT_TRUE(handRecords.dealCalls().isEmpty())
            << handRecords.calls.join(", ").toStdString();
        // Told once, with the file.
        ASSERT_EQ(tmtest::prompts().messages().size(), told + 1);
        EXPECT_TRUE(tmtest::prompts().messages().back().text.contains(db.name()));

        disk.fail(Fault::None);
        pass();
        EXPECT_TRUE(station().records().empty());
        EXPECT_EQ(handRecords.dealCalls(), QStringList({"evaluate 14", "send 14"}));
        EXPECT_EQ(sqlite("SELECT COUNT(*) FROM HandEvaluation WHERE Board=14"), "1");
        EXPECT_FALSE(PendingRecord(db).isSet());
        db.close();
    }
}

// With player names shown, a player number goes back to the seat where the pair started, as
// command 29 with the number and the plain name; a seat that cannot be found gets none.
TEST_F(ReadPass, APlayerNumberIsSentBackToTheSeatWhereThePairStarted) {
    Database& db = start(WireProtocol::Packet);
    SettingsStore::save(kSettingsApp, "Settings", "ShowPlayerNames", "1");
    SettingsStore::save(kSettingsApp, "Settings", "LookupTMPlayerDB", "2");
    db.execute(R"(INSERT INTO PlayerNumbers (Section, "Table", Direction, Round, Name)
                  VALUES (1, 3, 'E', 0, ?))",
               {EncryptText("O'Neill")});
    // Round 3, seat East of table 5: east-west pair 3, which started at table 3; then round 9,
    // which the movement does not have; digits 1, 2.
    queue({{5, 0x50, 0, 3, 0x32, 0, 0, 0, 0, 0, 0, 0}, {5, 0x50, 0, 9, 0x32, 0, 0, 0, 0, 0, 0, 0}});
    pass();
    std::vector<Bytes> sent;
    for (const Bytes& command : station().executed())
        if (command.at(0) == 29)
            sent.push_back(command);
    ASSERT_EQ(sent.size(), 1u) << errorLog().toStdString();
    EXPECT_EQ(sent[0], PlayerCommandBytes(1, 3, 1, "12", "O'Neill"));
    EXPECT_EQ(sqlite(R"(SELECT "Table", Direction, Number FROM PlayerNumbers ORDER BY rowid)"),
              "3|E|12\n0||12");
    EXPECT_TRUE(station().records().empty());
}

// The players grid follows the numbers typed at the tables: it is read again once at the end of
// a pass that stored any, right after the count grids; a pass that stored none leaves it alone.
TEST_F(ReadPass, APassThatStoredPlayerNumbersRefreshesThePlayersGridOnce) {
    struct Views final : ReadPassViews {
        QStringList calls;
        void formatMonitorGrids() override { calls << "count grids"; }
        void refreshPlayerNamesView() override { calls << "players grid"; }
        void checkSuspiciousContracts(int16_t) override {}
        void refreshResultDisplays() override {}
    } passViews;
    const ReadPassViews::ScopedInstall installed(passViews);
    // Round 3, seat East of table 5, digits 1, 2; then seat North with the same digits.
    const Bytes east{5, 0x50, 0, 3, 0x32, 0, 0, 0, 0, 0, 0, 0};
    const Bytes north{5, 0x40, 0, 3, 0x32, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        const char* name;
        std::vector<Bytes> records;
        QStringList calls;
    } cases[] = {
        {"two player numbers", {east, north}, {"players grid"}},
        {"a result and a player number",
         {result(WireProtocol::Packet, 3), east},
         {"count grids", "players grid"}},
        {"a result", {result(WireProtocol::Packet, 4)}, {"count grids"}},
        {"a log-on", {logOn(WireProtocol::Packet)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(WireProtocol::Packet);
        for (const Bytes& record : c.records)
            station().queueRecord(record);
        passViews.calls.clear();
        pass();
        EXPECT_TRUE(station().records().empty());
        EXPECT_EQ(passViews.calls, c.calls) << errorLog().toStdString();
    }
}

TEST_F(ReadPass, ARecordStoredBeforeAnEndWithoutItsAcknowledgeIsOnlyAcknowledged) {
    // Marked by this version, or by an earlier one under the name all computers shared.
    for (const bool earlierVersion : {false, true}) {
        SCOPED_TRACE(earlierVersion ? "earlier version" : "this version");
        Database& db = start(WireProtocol::Packet);
        db.execute("DELETE FROM ReceivedData");
        db.execute(R"(DELETE FROM MSysDbProperties WHERE Name LIKE 'ReadPassPending%')");
        queue({result(m_protocol, 7), result(m_protocol, 8)});
        {
            // As a run that stored the record and ended before its acknowledge left it.
            Transaction transaction(db);
            db.execute(R"(INSERT INTO ReceivedData (Section, "Table", Round, Board, PairNS, PairEW)
                          VALUES (1, 5, 2, 7, 261, 12))");
            const Bytes bytes = result(m_protocol, 7);
            if (earlierVersion)
                db.appendProperty(
                    {"ReadPassPending", 12,
                     QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                    qsizetype(bytes.size()))
                                             .toHex())});
            else
                PendingRecord(db).set(bytes);
            transaction.commit();
        }
        pass();
        EXPECT_EQ(resultsPerBoard(), "7:1,8:1");
        EXPECT_TRUE(station().records().empty());
        EXPECT_FALSE(PendingRecord(db).isSet());
    }
}

// A run that stored a record and ended before the steps it owed, or between them, left them
// named with the pending marker: the pass that meets the record again does those, once, and
// stores nothing twice.
TEST_F(ReadPass, ARecordMetAgainGetsTheStepsItIsStillOwedOnce) {
    SettingsStore::save(kSettingsApp, "Settings", "ShowPlayerNames", "1");
    // Round 3, seat East of table 5, digits 1, 2.
    const Bytes east{5, 0x50, 0, 3, 0x32, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        const char* name;
        QStringList owed;
        size_t commands; // of code 29
        qsizetype logLines;
    } cases[] = {
        {"both", {"program log", "player command"}, 1, 1},
        {"the name back", {"player command"}, 1, 0},
        {"none", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Database& db = start(WireProtocol::Packet);
        {
            Transaction transaction(db);
            ASSERT_EQ(HandlePlayerNumberRecord(ReadIntakeRecord(east, WireProtocol::Packet))
                          .disposition,
                      RecordDisposition::Stored);
            PendingRecord(db).set(east, c.owed);
            transaction.commit();
        }
        const qsizetype logged = programLog().size();
        queue({east});
        pass();
        EXPECT_EQ(size_t(std::count_if(station().executed().begin(), station().executed().end(),
                                       [](const Bytes& command) { return command.at(0) == 29; })),
                  c.commands)
            << errorLog().toStdString();
        EXPECT_EQ(programLog().mid(logged).count(": 12"), c.logLines);
        EXPECT_EQ(sqlite(R"(SELECT COUNT(*) FROM PlayerNumbers WHERE Number='12')"), "1");
        EXPECT_TRUE(station().records().empty());
        EXPECT_FALSE(PendingRecord(db).isSet());
    }
}

// A last log-off stored and killed before its acknowledge, at any of its steps: read again,
// it still tells the main loop that the session has finished, from the status stored, so that
// the program closes by itself and publishes the end of the session. A log-on read again
// tells it the session goes on.
TEST_F(ReadPass, ALogOffReadAgainAfterAKillTellsTheStoredSessionStatus) {
    const struct {
        const char* name;
        Bytes record;
        QStringList owed;
        bool finished;
    } cases[] = {
        {"last log-off, its log line owed", {5, 0x10, 0}, {"program log"}, true},
        {"last log-off, every step done", {5, 0x10, 0}, {}, true},
        {"log-on", {5, 0x00, 0}, {}, false},
    };
    lists.mainKeys = QStringList{"1-1", "1-2", "1-3", "1-4", "1-5"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Database& db = start(WireProtocol::Packet);
        // The other tables logged off while the session was ending.
        db.execute(R"(UPDATE Tables SET LogOnOff=2 WHERE "Table"<>5)");
        db.setProperty("SessionStatus", 3);
        {
            Transaction transaction(db);
            ASSERT_EQ(HandleLogOnOffRecord(ReadIntakeRecord(c.record, WireProtocol::Packet))
                          .disposition,
                      RecordDisposition::Stored);
            PendingRecord(db).set(c.record, c.owed);
            transaction.commit();
        }
        queue({c.record});
        // The caller's flag as the main loop passes it: false.
        EXPECT_EQ(pass(false), c.finished);
        EXPECT_TRUE(station().records().empty());
        EXPECT_FALSE(PendingRecord(db).isSet());
        EXPECT_EQ(sqlite("SELECT Value FROM MSysDbProperties WHERE Name='SessionStatus'"),
                  c.finished ? "4" : "3");
    }
}

// Earlier versions kept one marker for the first instance and one for the concurrent instance
// of every computer. After an upgrade each instance takes over its own and never the other's,
// which stands for another record of another base station.
TEST_F(ReadPass, AfterAnUpgradeEachInstanceTakesOverOnlyItsOwnEarlierMarker) {
    const auto hex = [](const Bytes& bytes) {
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
                .toHex());
    };
    const struct {
        const char* name;
        bool concurrent;
        uint8_t pendingBoard; // stored by this instance before the upgrade, never acknowledged
    } cases[] = {{"first instance", false, 7}, {"concurrent instance", true, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Database& db = start(WireProtocol::Packet);
        ProgramStatus.ConcurrentInstanceMode = c.concurrent;
        db.execute("DELETE FROM ReceivedData");
        db.execute(R"(DELETE FROM MSysDbProperties WHERE Name LIKE 'ReadPassPending%')");
        db.execute(R"(INSERT INTO ReceivedData (Section, "Table", Round, Board, PairNS, PairEW)
                      VALUES (1, 5, 2, ?, 261, 12))",
                   {int(c.pendingBoard)});
        db.appendProperty({"ReadPassPending", 12, hex(result(m_protocol, 7))});
        db.appendProperty({"ReadPassPendingPA", 12, hex(result(m_protocol, 8))});
        queue({result(m_protocol, c.pendingBoard), result(m_protocol, 9)});
        pass();
        EXPECT_EQ(resultsPerBoard(), QStringLiteral("%1:1,9:1").arg(c.pendingBoard));
        EXPECT_TRUE(station().records().empty());
        EXPECT_FALSE(PendingRecord(db).isSet());
        ProgramStatus.ConcurrentInstanceMode = false;
    }
}

TEST_F(ReadPass, SetServerReadStatusShowsTheStateInPanelTwo) {
    start(WireProtocol::Packet);
    int16_t on = 1;
    SetServerReadStatus(on);
    EXPECT_TRUE(RunningSession.DataRetrievalActive);
    EXPECT_EQ(panel(2), "Status: retrieving data from server");
    SetStatusPanelText(3, "text");
    int16_t off = 2;
    SetServerReadStatus(off);
    EXPECT_FALSE(RunningSession.DataRetrievalActive);
    EXPECT_EQ(panel(2), "Status: idle");
    EXPECT_EQ(panel(3), "");
    int16_t other = 3;
    SetServerReadStatus(other);
    EXPECT_FALSE(RunningSession.DataRetrievalActive);
}

namespace {

// The process-wide memory of the read pass, as a fresh process has it.
void restartIntake() {
    const QString file = OpenSession.SessionDatabase.name();
    OpenSession.SessionDatabase.close();
    RunningSession.Refusals = {};
    RunningSession.UnclearedMarker.clear();
    OpenSession.SessionDatabase = Database::open(file);
    LoadSectionTable();
}

// A kind of record with a store, three records of it (the first stored ahead of the refused
// one where the row asks for it, the refused one, one behind it), the triggers that refuse
// the second alone or every record of the kind, and how many records of it the session holds.
struct KindUnderTest {
    const char* name;
    Bytes before, refused, behind;
    QStringList refuseOne, refuseEvery;
    std::function<int()> stored;
};

Bytes dealOf(uint8_t board) {
    Bytes deal = {board, 1};
    deal.insert(deal.end(), 13, 0x1B);
    return deal;
}

QString refusal(const QString& when, const QString& table, const char* event = "INSERT") {
    return QStringLiteral(R"(CREATE TRIGGER "refuse%1%2" BEFORE %1 ON "%2" %3
                             BEGIN SELECT RAISE(ABORT, 'refused'); END)")
        .arg(QLatin1String(event), table, when.isEmpty() ? QString() : "WHEN " + when);
}

int count(const char* sql) {
    return OpenSession.SessionDatabase.lookup(QLatin1String(sql)).toInt32();
}

} // namespace

// Whose a refusal is decides what follows. The file refusing a write of its own (full, locked,
// read-only) keeps the records at the base station and tells the director once, which file and
// why (a lock only once it has held them half a minute). A file that takes writes puts the
// refused record to the director, wherever it stands in its pass: Yes keeps it first in the
// queue, No sets it aside in the dead letters and the records behind it are stored; a refusal
// every record of the kind meets asks record by record. A log-on is never kept queued: it is set
// aside unasked, and the director told what went.
TEST_F(ReadPass, WhoseTheRefusalIsDecidesWhatTheDirectorIsToldAndWhatStays) {
    enum class Situation { First, AfterOne, AfterRestart, AfterSpaceFreed };
    enum class Refusal { OneRecord, EveryRecord, Full, Locked, ReadOnly };
    enum class Told { Nothing, Question, Notice, FullNotice, ReadOnlyNotice };
    constexpr PromptResult Ok = PromptResult::Ok;
    constexpr PromptResult Yes = PromptResult::Yes;
    constexpr PromptResult No = PromptResult::No;
    RecordingCallList calls;
    const DirectorCallList::ScopedInstall callsInstalled(calls);
    RecordingHandRecords handRecords;
    const HandRecordServices::ScopedInstall handRecordsInstalled(handRecords);
    SettingsStore::save(kSettingsApp, "Settings", "LookupTMPlayerDB", "2");
    const std::vector<KindUnderTest> kinds = {
        {"result",
         result(WireProtocol::Packet, 6),
         result(WireProtocol::Packet, 7),
         result(WireProtocol::Packet, 8),
         {refusal(R"(NEW."Board"=7)", "ReceivedData")},
         {refusal({}, "ReceivedData")},
         [] { return count("SELECT COUNT(*) FROM ReceivedData"); }},
        {"log-on",
         {3, 0x00, 0},
         {5, 0x00, 0},
         {4, 0x00, 0},
         {refusal(R"(NEW."Table"=5)", "Tables", "UPDATE")},
         {refusal({}, "Tables", "UPDATE")},
         [] { return count("SELECT COUNT(*) FROM Tables WHERE LogOnOff=1"); }},
        {"deal",
         dealOf(14),
         dealOf(15),
         dealOf(16),
         {refusal(R"(NEW."Board"=15)", "HandRecord")},
         {refusal({}, "HandRecord")},
         [] { return count("SELECT COUNT(*) FROM HandRecord"); }},
        {"director call",
         {5, 0x00, 0, 2},
         {5, 0x00, 0, 3},
         {5, 0x00, 0, 4},
         {refusal(R"(NEW."Value" LIKE '05000003%')", "MSysDbProperties"),
          refusal(R"(NEW."Value" LIKE '05000003%')", "MSysDbProperties", "UPDATE")},
         {refusal(R"(NEW."Name" LIKE 'ReadPassPending%' AND NEW."Value"<>'')", "MSysDbProperties"),
          refusal(R"(NEW."Name" LIKE 'ReadPassPending%' AND NEW."Value"<>'')", "MSysDbProperties",
                  "UPDATE")},
         [&calls] { return int(calls.rows.size()); }},
        {"player number",
         {5, 0x40, 0, 0x32, 0, 0, 0, 0, 0, 0, 0},
         {5, 0x60, 0, 0x32, 0, 0, 0, 0, 0, 0, 0},
         {5, 0x50, 0, 0x32, 0, 0, 0, 0, 0, 0, 0},
         {refusal(R"(NEW."Direction"='S')", "PlayerNumbers"),
          refusal(R"(NEW."Direction"='S')", "PlayerNumbers", "UPDATE")},
         {refusal({}, "PlayerNumbers"), refusal({}, "PlayerNumbers", "UPDATE")},
         [] { return count("SELECT COUNT(*) FROM PlayerNumbers WHERE Number<>''"); }},
    };
    // After the pass that meets the refusal: then, after the director's No (a refusal the file
    // takes writes through) or once the file is sound again (a condition of the file), the
    // next pass. `stored` counts the records of the kind in the session file.
    struct Row {
        Situation situation;
        Refusal refusal;
        bool logOn; // the row is the log-on's; the others are every other kind's
        Told told;
        std::vector<PromptResult> answers;
        size_t left;
        int stored;
        int dead;
        std::vector<PromptResult> thenAnswers;
        size_t thenLeft;
        int thenStored;
        int thenDead;
    };
    using S = Situation;
    using R = Refusal;
    using T = Told;
    const Row rows[] = {
        // situation, refusal, log-on, told, answers, left, stored, dead; then after No / heal
        {S::First, R::OneRecord, false, T::Question, {Yes}, 2, 0, 0, {No}, 0, 1, 1},
        {S::First, R::EveryRecord, false, T::Question, {Yes}, 2, 0, 0, {No, Yes}, 1, 0, 1},
        {S::First, R::OneRecord, true, T::Notice, {Ok}, 0, 1, 1, {}, 0, 1, 1},
        {S::First, R::EveryRecord, true, T::Notice, {Ok, Ok}, 0, 0, 2, {}, 0, 0, 2},
        {S::First, R::Full, false, T::FullNotice, {}, 2, 0, 0, {}, 0, 2, 0},
        {S::First, R::Locked, false, T::Nothing, {}, 2, 0, 0, {}, 0, 2, 0},
        {S::First, R::ReadOnly, false, T::ReadOnlyNotice, {}, 2, 0, 0, {}, 0, 2, 0},

        {S::AfterOne, R::OneRecord, false, T::Question, {Yes}, 2, 1, 0, {No}, 0, 2, 1},
        {S::AfterOne, R::EveryRecord, false, T::Question, {Yes}, 2, 1, 0, {No, Yes}, 1, 1, 1},
        {S::AfterOne, R::OneRecord, true, T::Notice, {Ok}, 0, 2, 1, {}, 0, 2, 1},
        {S::AfterOne, R::EveryRecord, true, T::Notice, {Ok, Ok}, 0, 1, 2, {}, 0, 1, 2},
        {S::AfterOne, R::Full, false, T::FullNotice, {}, 2, 1, 0, {}, 0, 3, 0},
        {S::AfterOne, R::Locked, false, T::Nothing, {}, 2, 1, 0, {}, 0, 3, 0},
        {S::AfterOne, R::ReadOnly, false, T::ReadOnlyNotice, {}, 2, 1, 0, {}, 0, 3, 0},

        {S::AfterRestart, R::OneRecord, false, T::Question, {Yes}, 2, 0, 0, {No}, 0, 1, 1},
        {S::AfterRestart, R::EveryRecord, false, T::Question, {Yes}, 2, 0, 0, {No, Yes}, 1, 0, 1},
        {S::AfterRestart, R::OneRecord, true, T::Notice, {Ok}, 0, 1, 1, {}, 0, 1, 1},
        {S::AfterRestart, R::EveryRecord, true, T::Notice, {Ok, Ok}, 0, 0, 2, {}, 0, 0, 2},
        // A new process tells the full disk again.
        {S::AfterRestart, R::Full, false, T::FullNotice, {}, 2, 0, 0, {}, 0, 2, 0},
        {S::AfterRestart, R::Locked, false, T::Nothing, {}, 2, 0, 0, {}, 0, 2, 0},
        {S::AfterRestart, R::ReadOnly, false, T::ReadOnlyNotice, {}, 2, 0, 0, {}, 0, 2, 0},

        {S::AfterSpaceFreed, R::OneRecord, false, T::Question, {Yes}, 2, 0, 0, {No}, 0, 1, 1},
        {S::AfterSpaceFreed, R::EveryRecord, false, T::Question, {Yes}, 2, 0, 0, {No, Yes}, 1, 0,
         1},
        {S::AfterSpaceFreed, R::OneRecord, true, T::Notice, {Ok}, 0, 1, 1, {}, 0, 1, 1},
        {S::AfterSpaceFreed, R::EveryRecord, true, T::Notice, {Ok, Ok}, 0, 0, 2, {}, 0, 0, 2},
        // Full again before any record was stored: the director knows it already.
        {S::AfterSpaceFreed, R::Full, false, T::Nothing, {}, 2, 0, 0, {}, 0, 2, 0},
        {S::AfterSpaceFreed, R::Locked, false, T::Nothing, {}, 2, 0, 0, {}, 0, 2, 0},
        {S::AfterSpaceFreed, R::ReadOnly, false, T::ReadOnlyNotice, {}, 2, 0, 0, {}, 0, 2, 0},
    };
    using Fault = tmtest::FaultyDisk::Fault;
    tmtest::FaultyDisk disk;
    std::optional<Database> other;
    std::optional<Transaction> otherWrites;
    const auto onDisk = [&disk](Fault fault) {
        disk.fail(fault, QFile::encodeName(OpenSession.SessionDatabase.name()).toStdString());
    };
    const char* const situations[] = {"first", "after one of its kind", "after a restart",
                                      "after space is freed"};
    const char* const refusals[] = {"one record", "every record of its kind", "full",
                                    "locked", "read-only"};
    for (const Row& row : rows) {
        const bool fileCondition = row.refusal == R::Full || row.refusal == R::Locked ||
                                   row.refusal == R::ReadOnly;
        for (const KindUnderTest& kind : kinds) {
            const bool logOnKind = std::string(kind.name) == "log-on";
            if (!fileCondition && logOnKind != row.logOn)
                continue;
            SCOPED_TRACE(std::string(situations[int(row.situation)]) + ", " +
                         refusals[int(row.refusal)] + ", " + kind.name);
            Database& db = start(WireProtocol::Packet);
            restartIntake();
            db.execute("DELETE FROM ReceivedData");
            db.execute(R"(UPDATE "Tables" SET "Group"=1, "LogOnOff"=0)");
            LoadSectionTable();
            db.execute("DELETE FROM HandRecord");
            calls.rows.clear();
            QFile::remove(DeadLetterStore::defaultPath());
            const QString file = OpenSession.SessionDatabase.name();
            const auto refuse = [&] {
                switch (row.refusal) {
                case R::OneRecord:
                case R::EveryRecord:
                    for (const QString& sql :
                         row.refusal == R::OneRecord ? kind.refuseOne : kind.refuseEvery)
                        OpenSession.SessionDatabase.execute(sql);
                    break;
                case R::Full:
                    onDisk(Fault::DiskFull);
                    break;
                case R::ReadOnly:
                    onDisk(Fault::ReadOnly);
                    break;
                case R::Locked:
                    other = Database::open(file);
                    otherWrites.emplace(*other);
                    break;
                }
            };
            const auto heal = [&] {
                onDisk(Fault::None);
                otherWrites.reset();
                other.reset();
            };
            if (row.situation == S::AfterOne) {
                queue({kind.before, kind.refused, kind.behind});
                const sim::BaseStation::Command read = station().command(4);
                station().setCommand(4, [read, refuse, reads = 0](sim::BaseStation& s,
                                                                  const Bytes& command) mutable {
                    if (++reads == 2)
                        refuse();
                    return read(s, command);
                });
            } else {
                queue({kind.refused, kind.behind});
            }
            if (row.situation == S::AfterRestart || row.situation == S::AfterSpaceFreed) {
                onDisk(Fault::DiskFull);
                tmtest::prompts().answerMessage(PromptResult::Ok);
                pass();
                ASSERT_EQ(station().records().size(), 2u);
                heal();
                if (row.situation == S::AfterRestart)
                    restartIntake();
            }
            if (row.situation != S::AfterOne)
                refuse();

            const size_t told = tmtest::prompts().messages().size();
            for (const PromptResult answer : row.answers)
                tmtest::prompts().answerMessage(answer);
            if (row.told == T::FullNotice || row.told == T::ReadOnlyNotice)
                tmtest::prompts().answerMessage(PromptResult::Ok);
            pass();
            const auto& messages = tmtest::prompts().messages();
            switch (row.told) {
            case T::Nothing:
                EXPECT_EQ(messages.size(), told);
                break;
            case T::Question:
            case T::Notice:
                ASSERT_EQ(messages.size(), told + row.answers.size());
                EXPECT_TRUE(messages.back().text.startsWith(
                    row.told == T::Question
                        ? "An error occurred while reading data from the server."
                        : "A data package from the server can never be stored and was set aside"))
                    << messages.back().text.toStdString();
                break;
            case T::FullNotice:
            case T::ReadOnlyNotice:
                ASSERT_EQ(messages.size(), told + 1);
                EXPECT_TRUE(messages.back().text.contains(file));
                EXPECT_TRUE(messages.back().text.contains(
                    row.told == T::FullNotice ? "Not enough space on disk"
                                              : "The session database is read-only. (error 3027)"))
                    << messages.back().text.toStdString();
                break;
            }
            EXPECT_EQ(station().records().size(), row.left);
            EXPECT_EQ(kind.stored(), row.stored);
            EXPECT_EQ(deadLetters(), row.dead);

            if (fileCondition)
                heal();
            for (const PromptResult answer : row.thenAnswers)
                tmtest::prompts().answerMessage(answer);
            tmtest::testClock().advanceMs(1000);
            pass();
            EXPECT_EQ(station().records().size(), row.thenLeft);
            EXPECT_EQ(kind.stored(), row.thenStored);
            EXPECT_EQ(deadLetters(), row.thenDead);
            if (row.thenDead > 0) {
                EXPECT_EQ(DeadLetterStore::open().list().front().Record, kind.refused);
            }
            EXPECT_EQ(tmtest::prompts().pendingAnswers(), 0u);
            db.close();
        }
    }
}

// Another program's lock is its work under way: one held for two ticks tells nothing, and its
// records are stored once it is gone; one that holds them half a minute on the clock is told,
// once, however many passes it holds back after that. A new lock counts from its own start.
TEST_F(ReadPass, AnotherProgramsLockIsToldOnlyOnceItHeldTheRecordsHalfAMinute) {
    Database& db = start(WireProtocol::Packet);
    db.execute("DELETE FROM ReceivedData");
    std::optional<Database> other;
    std::optional<Transaction> otherWrites;
    const auto lock = [&] {
        other = Database::open(db.name());
        otherWrites.emplace(*other);
    };
    const auto release = [&] {
        otherWrites.reset();
        other.reset();
    };
    queue({result(m_protocol, 3)});
    lock();
    pass();
    tmtest::testClock().advanceMs(1000);
    pass();
    EXPECT_EQ(station().records().size(), 1u);
    release();
    pass();
    EXPECT_EQ(resultsPerBoard(), "3:1");
    EXPECT_TRUE(tmtest::prompts().messages().empty());

    tmtest::testClock().advanceMs(40000);
    queue({result(m_protocol, 4)});
    lock();
    pass();
    tmtest::testClock().advanceMs(29000);
    pass();
    EXPECT_TRUE(tmtest::prompts().messages().empty());
    tmtest::testClock().advanceMs(1000);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    pass();
    tmtest::testClock().advanceMs(5000);
    pass();
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.contains(db.name()));
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.contains("(error 3218)"))
        << tmtest::prompts().messages()[0].text.toStdString();
    EXPECT_EQ(station().records().size(), 1u);
    release();
    pass();
    EXPECT_EQ(resultsPerBoard(), "3:1,4:1");
}

// A director call's page meets the full disk of the session, which then cannot strike the step
// off either: the page is not taken as done. The call stays at the base station with the page
// owed, and once the disk has room the page is queued, once, and the call acknowledged.
TEST_F(ReadPass, APageThatMeetsAFullDiskStaysOwedUntilTheDiskHasRoom) {
    using Fault = tmtest::FaultyDisk::Fault;
    tmtest::FaultyDisk disk;
    struct Pagers final : PagerMessages {
        std::function<void()> full;
        QStringList pages;
        bool takesPages() const override { return true; }
        void enqueue(const QString& pager, const QString&) override {
            if (full) {
                std::exchange(full, {})();
                throw TmError(ErrorNumber::DiskFull, "Not enough space on disk.");
            }
            pages << pager;
        }
        void startSending() override {}
    } pagers;
    const PagerMessages::ScopedInstall pagersInstalled(pagers);
    RecordingCallList calls;
    const DirectorCallList::ScopedInstall callsInstalled(calls);
    SettingsStore::save(kSettingsApp, "Settings", "PagingSystem", "yes");
    tmtest::writeTextFile(GetTMProfileLocation() + "/MyPagers.csv", "h\r\n\"0000012\",\"A\"\r\n");
    Database& db = start(WireProtocol::Packet);
    pagers.full = [&disk, &db] {
        disk.fail(Fault::DiskFull, QFile::encodeName(db.name()).toStdString());
    };
    queue({{5, 0x00, 0, 3}});
    tmtest::prompts().answerMessage(PromptResult::Ok);
    pass();
    pass();
    EXPECT_EQ(station().records().size(), 1u);
    EXPECT_EQ(acknowledges(), 0u);
    EXPECT_TRUE(pagers.pages.isEmpty());
    EXPECT_EQ(PendingRecord(db).owed(), QStringList({"pager messages"}));
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.contains("Not enough space on disk"));

    disk.fail(Fault::None);
    pass();
    EXPECT_TRUE(station().records().empty());
    EXPECT_EQ(pagers.pages, QStringList({"0000012"}));
    EXPECT_EQ(calls.rows, QStringList({"A5/3"}));
    EXPECT_FALSE(PendingRecord(db).isSet());
    db.close();
}

// A record retried twice, then stored: nothing of its failures stays. When the same bytes fail
// again later, after a record of the kind, it is asked about afresh and kept on a Yes.
TEST_F(ReadPass, AnEarlierFailureIsForgottenOnceTheRecordIsStored) {
    Database& db = start(WireProtocol::Packet);
    db.execute("DELETE FROM ReceivedData");
    refuseBoard(db, 7);
    queue({result(m_protocol, 6), result(m_protocol, 7)});
    tmtest::prompts().answerMessage(PromptResult::Yes);
    pass();
    tmtest::prompts().answerMessage(PromptResult::Yes);
    pass();
    EXPECT_EQ(station().records().size(), 1u);
    db.execute(R"(DROP TRIGGER "refuse")");
    pass();
    EXPECT_EQ(resultsPerBoard(), "6:1,7:1");

    refuseBoard(db, 7);
    queue({result(m_protocol, 9), result(m_protocol, 7)});
    tmtest::prompts().answerMessage(PromptResult::Yes);
    pass();
    EXPECT_EQ(station().records().size(), 1u);
    EXPECT_EQ(deadLetters(), 0);
    EXPECT_EQ(resultsPerBoard(), "6:1,7:1,9:1");
}

// A last log-off stored before a kill, its log line still owed, is read again while the session
// is locked or full: the program does not close before it was read again and its line written.
TEST_F(ReadPass, ALastLogOffReadAgainDuringAConditionClosesOnlyOnceItsStepsAreDone) {
    using Fault = tmtest::FaultyDisk::Fault;
    tmtest::FaultyDisk disk;
    std::optional<Database> other;
    std::optional<Transaction> otherWrites;
    const Bytes logOff{5, 0x10, 0};
    lists.mainKeys = QStringList{"1-1", "1-2", "1-3", "1-4", "1-5"};
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "full");
        Database& db = start(WireProtocol::Packet);
        db.execute(R"(UPDATE Tables SET LogOnOff=2 WHERE "Table"<>5)");
        db.setProperty("SessionStatus", 3);
        {
            Transaction transaction(db);
            ASSERT_EQ(HandleLogOnOffRecord(ReadIntakeRecord(logOff, WireProtocol::Packet))
                          .disposition,
                      RecordDisposition::Stored);
            PendingRecord(db).set(logOff, {"program log"});
            transaction.commit();
        }
        ASSERT_TRUE(IsSessionEndOwed());
        queue({logOff});
        const qsizetype logged = programLog().size();
        if (locked) {
            other = Database::open(db.name());
            otherWrites.emplace(*other);
        } else {
            disk.fail(Fault::DiskFull, QFile::encodeName(db.name()).toStdString());
            tmtest::prompts().answerMessage(PromptResult::Ok);
        }
        EXPECT_FALSE(pass(false));
        EXPECT_EQ(station().records().size(), 1u);
        EXPECT_EQ(programLog().mid(logged).count(GetText(717)), 0);

        disk.fail(Fault::None);
        otherWrites.reset();
        other.reset();
        EXPECT_TRUE(pass(false));
        EXPECT_TRUE(station().records().empty());
        EXPECT_EQ(programLog().mid(logged).count(GetText(717)), 1);
        db.close();
    }
}

// A record whose section or group no table has fails by the handler's own checks: it can never be
// stored, whatever the file. It is set aside at its first delivery without a question, the
// director told what it was, and the record behind it is stored.
TEST_F(ReadPass, ARecordOfAnUnknownSectionOrGroupIsSetAsideUnasked) {
    Bytes unknownSection = result(WireProtocol::Packet, 8);
    unknownSection[2] = 5;
    Bytes noGroup = dealOf(14);
    noGroup[1] = 0;
    Bytes unknownGroup = dealOf(14);
    unknownGroup[1] = 5;
    const struct {
        const char* name;
        Bytes record;
        const char* subject;
    } cases[] = {
        {"a result of a section no table has", unknownSection,
         "result of table 5 of link number 6, round 2, board 8"},
        {"a deal of group 0", noGroup, "deal of board 14, group 0"},
        {"a deal of a group no table has", unknownGroup, "deal of board 14, group 5"},
    };
    RecordingHandRecords handRecords;
    const HandRecordServices::ScopedInstall installed(handRecords);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Database& db = start(WireProtocol::Packet);
        db.execute("DELETE FROM ReceivedData");
        db.execute(R"(UPDATE "Tables" SET "Group"=1)");
        LoadSectionTable();
        QFile::remove(DeadLetterStore::defaultPath());
        queue({c.record, result(m_protocol, 7)});
        const size_t told = tmtest::prompts().messages().size();
        tmtest::prompts().answerMessage(PromptResult::Ok);
        pass();
        EXPECT_TRUE(station().records().empty());
        EXPECT_EQ(resultsPerBoard(), "7:1");
        ASSERT_EQ(deadLetters(), 1);
        EXPECT_EQ(DeadLetterStore::open().list().front().Record, c.record);
        EXPECT_TRUE(errorLog().contains("ErrNr=9;")) << errorLog().toStdString();
        ASSERT_EQ(tmtest::prompts().messages().size(), told + 1);
        const MessageRequest& notice = tmtest::prompts().messages().back();
        EXPECT_EQ(notice.buttons, PromptButtons::Ok);
        EXPECT_TRUE(notice.text.contains(QStringLiteral("set aside: ") + c.subject + " ("))
            << notice.text.toStdString();
        db.close();
    }
}

// Only a fact sets a record aside without the director: the session lacks the section, table or
// group it names, and no edit of the session would change that. A record refused for what the
// session holds now (an empty round, a value of the wrong type the scoring program wrote, a
// trigger) is the director's question while the file takes writes, whatever kind of error it
// met; while the file refuses a write of its own, it waits at the base station with the records
// behind it.
TEST_F(ReadPass, OnlyASectionTableOrGroupTheSessionLacksSetsARecordAsideUnasked) {
    enum class Then { Ask, SetAsideUnasked, Wait };
    Bytes unknownSection = result(WireProtocol::Packet, 8);
    unknownSection[2] = 5;
    Bytes unknownGroup = dealOf(14);
    unknownGroup[1] = 5;
    const Bytes callAtTable5 = {5, 0x80, 0, 2, 0x02}; // before any round and board of the table
    Bytes callAtTable9 = callAtTable5;
    callAtTable9[0] = 9;
    const Bytes erasure = {5, 0x30, 0, 2, 6}; // table 5, round 2, board 6 taken back
    const struct {
        const char* name;
        Bytes record;
        std::function<void(Database&)> prepare;
    } cases[] = {
        {"no such section", unknownSection, {}},
        {"no such group", unknownGroup, {}},
        {"no such table", callAtTable9, {}},
        {"an empty round", callAtTable5,
         [](Database& db) {
             db.execute(R"(UPDATE "Tables" SET "CurrentRound"=NULL WHERE "Table"=5)");
         }},
        {"a stored value of the wrong type", erasure,
         [this](Database& db) {
             queue({result(m_protocol, 6)});
             pass();
             ASSERT_EQ(resultsPerBoard(), "6:1");
             db.execute(R"(UPDATE "ReceivedData" SET "PairNS"='x')");
         }},
        {"a trigger", result(WireProtocol::Packet, 7),
         [this](Database& db) { refuseBoard(db, 7); }},
    };
    const struct {
        const char* name;
        bool fileRefuses; // a write probe of the session file
        Then then;
    } rows[] = {
        {"no such section", false, Then::SetAsideUnasked},
        {"no such section", true, Then::SetAsideUnasked},
        {"no such group", false, Then::SetAsideUnasked},
        {"no such group", true, Then::SetAsideUnasked},
        {"no such table", false, Then::SetAsideUnasked},
        {"no such table", true, Then::SetAsideUnasked},
        {"an empty round", false, Then::Ask},
        {"an empty round", true, Then::Wait},
        {"a stored value of the wrong type", false, Then::Ask},
        {"a stored value of the wrong type", true, Then::Wait},
        {"a trigger", false, Then::Ask},
        {"a trigger", true, Then::Wait},
    };
    RecordingHandRecords handRecords;
    const HandRecordServices::ScopedInstall installed(handRecords);
    tmtest::FaultyDisk disk;
    for (const auto& row : rows) {
        const auto c = std::find_if(std::begin(cases), std::end(cases), [&row](const auto& c) {
            return std::string(c.name) == row.name;
        });
        ASSERT_NE(c, std::end(cases));
        SCOPED_TRACE(std::string(row.name) + (row.fileRefuses ? ", the file full" : ""));
        Database& db = start(WireProtocol::Packet);
        db.execute("DELETE FROM ReceivedData");
        db.execute(R"(UPDATE "Tables" SET "Group"=1)");
        restartIntake();
        RunningSession.TablePlayState(SectionId(1), 5) = {};
        QFile::remove(DeadLetterStore::defaultPath());
        if (c->prepare)
            c->prepare(db);
        const int storedBefore = results();
        queue({c->record, result(m_protocol, 9)});
        if (row.fileRefuses)
            disk.fail(tmtest::FaultyDisk::Fault::DiskFull,
                      QFile::encodeName(OpenSession.SessionDatabase.name()).toStdString());
        const size_t told = tmtest::prompts().messages().size();
        const bool setAside = row.then == Then::SetAsideUnasked;
        // The question's Yes keeps the record; a notice is read. A record set aside while the
        // file is full is followed by the file's notice, for the record behind it.
        const size_t boxes = setAside && row.fileRefuses ? 2 : 1;
        for (size_t box = 0; box < boxes; ++box)
            tmtest::prompts().answerMessage(row.then == Then::Ask ? PromptResult::Yes
                                                                  : PromptResult::Ok);
        pass();
        disk.fail(tmtest::FaultyDisk::Fault::None);
        ASSERT_EQ(tmtest::prompts().messages().size(), told + boxes);
        const QString text = tmtest::prompts().messages()[told].text;
        if (boxes == 2)
            EXPECT_TRUE(
                tmtest::prompts().messages().back().text.contains("Not enough space on disk"));
        switch (row.then) {
        case Then::Ask:
            EXPECT_TRUE(text.startsWith("An error occurred while reading data from the server."))
                << text.toStdString();
            break;
        case Then::SetAsideUnasked:
            EXPECT_TRUE(text.startsWith("A data package from the server can never be stored"))
                << text.toStdString();
            break;
        case Then::Wait:
            EXPECT_TRUE(text.contains("Not enough space on disk")) << text.toStdString();
            break;
        }
        // Set aside, the record behind it is stored, unless the file refuses it too.
        EXPECT_EQ(station().records().size(), setAside ? (row.fileRefuses ? 1u : 0u) : 2u);
        EXPECT_EQ(results(), storedBefore + (setAside && !row.fileRefuses ? 1 : 0));
        if (setAside) {
            ASSERT_EQ(deadLetters(), 1);
            EXPECT_EQ(DeadLetterStore::open().list().front().Record, c->record);
        } else {
            EXPECT_FALSE(QFile::exists(DeadLetterStore::defaultPath()));
        }
        db.close();
    }
}

namespace {

// The program's own boxes that nothing waits for, as a display shows them: each stays open until
// somebody clicks it or the program withdraws it, one box a subject.
class BoxesLeftOpen final : public PostedMessages {
public:
    void postAbout(const QString& subject, const MessageRequest& request,
                   const std::function<void(PromptResult)>& answered) override {
        m_boxes.show(subject, request, answered);
    }
    void withdraw(const QString& subject) override { m_boxes.close(subject); }

private:
    OpenMessageBoxes m_boxes;
    const ScopedInstall m_installed{*this};
};

// The boxes on the screen, each by the last line of its text.
QStringList openBoxes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList open;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            open << box->text().section('\n', -1);
    open.sort();
    return open;
}

// Clicks the button of the open box whose text ends with `line`.
void click(const QString& line, QMessageBox::StandardButton button) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window);
            box && box->isVisible() && box->text().endsWith(line)) {
            box->button(button)->click();
            return;
        }
    ADD_FAILURE() << "no box ends with " << line.toStdString();
}

const QString kAsked7 = "This data package: result of table A5, round 2, board 7.";
const QString kAsked6 = "This data package: result of table A5, round 2, board 6.";

} // namespace

// Boxes that stay open, as the program's own do on a display. Whatever stood before a refused
// record (a record set aside by itself with its notice still open, a record asked about and stored
// meanwhile, a record asked about that the base station dropped), the refused record gets a
// question of its own; the error-log line comes once while a question stands; a No sets its
// record aside and the records behind are stored; no question stands for a record gone.
TEST_F(ReadPass, EachRefusedRecordIsAskedInABoxOfItsOwnAndItsNoSetsOnlyItAside) {
    Bytes unknownSection = result(WireProtocol::Packet, 5);
    unknownSection[2] = 5;
    const struct {
        const char* name;
        std::vector<Bytes> ahead;  // queued before boards 7 and 8
        const char* refused;       // the boards the file refuses at first
        std::function<void(Database&, sim::BaseStation&)> meanwhile; // after the first pass
        QStringList openFirst;     // the questions open after the first pass
        int logged;                // error-log lines by then: one a record
        const char* stored;        // at the end
        int dead;
    } rows[] = {
        {"a log-on set aside by itself", {logOn(WireProtocol::Packet)}, "7", {}, {kAsked7}, 2,
         "8:1", 2},
        {"a record of no section set aside by itself", {unknownSection}, "7", {}, {kAsked7}, 2,
         "8:1", 2},
        {"a record stored meanwhile", {result(WireProtocol::Packet, 6)}, "6,7",
         [](Database& db, sim::BaseStation&) {
             db.execute(R"(DROP TRIGGER "refuse")");
             db.execute(R"(CREATE TRIGGER "refuse" BEFORE INSERT ON "ReceivedData"
                           WHEN NEW."Board"=7 BEGIN SELECT RAISE(ABORT, 'refused'); END)");
         },
         {kAsked6}, 1, "6:1,8:1", 1},
        {"a record still asked, dropped by the base station", {result(WireProtocol::Packet, 6)},
         "6,7", [](Database&, sim::BaseStation& station) { station.records().pop_front(); },
         {kAsked6}, 1, "8:1", 1},
    };
    BoxesLeftOpen boxes;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Database& db = start(WireProtocol::Packet);
        restartIntake();
        db.execute("DELETE FROM ReceivedData");
        QFile::remove(DeadLetterStore::defaultPath());
        db.execute(QStringLiteral(R"(CREATE TRIGGER "refuse" BEFORE INSERT ON "ReceivedData"
                                     WHEN NEW."Board" IN (%1) BEGIN
                                     SELECT RAISE(ABORT, 'refused'); END)")
                       .arg(row.refused));
        db.execute(R"(CREATE TRIGGER "refuseLogOn" BEFORE UPDATE OF "LogOnOff" ON "Tables"
                      BEGIN SELECT RAISE(ABORT, 'refused'); END)");
        for (const Bytes& record : row.ahead)
            station().queueRecord(record);
        queue({result(m_protocol, 7), result(m_protocol, 8)});
        const qsizetype logged = errorLog().count("ETID=");

        pass();
        pass(); // the question stands: nothing is asked or logged again
        QStringList questions = openBoxes().filter("This data package:");
        EXPECT_EQ(questions, row.openFirst);
        EXPECT_EQ(errorLog().count("ETID=") - logged, row.logged);
        if (row.meanwhile) {
            row.meanwhile(db, station());
            pass();
            questions = openBoxes().filter("This data package:");
            EXPECT_EQ(questions, QStringList{kAsked7});
        }
        EXPECT_EQ(station().records().size(), 2u);

        click(kAsked7, QMessageBox::No);
        pass();
        EXPECT_EQ(resultsPerBoard(), row.stored);
        EXPECT_TRUE(station().records().empty());
        EXPECT_EQ(deadLetters(), row.dead);
        EXPECT_TRUE(openBoxes().filter("This data package:").isEmpty());
        for (QWidget* window : QApplication::topLevelWidgets())
            window->close();
        db.close();
    }
}

// The program's own boxes on a display, as the director sees them. The question about a refused
// record is answered by its buttons alone: the window manager's close and Escape leave it open,
// its record first at the base station with those behind it. A question whose record was stored,
// or dropped by the base station with nothing behind it, leaves the screen.
TEST_F(ReadPass, OnADisplayTheQuestionIsAnsweredOnlyByItsButtonsAndGoesWithItsRecord) {
    if (!tmtest::onRealDisplay())
        return tmtest::rerunOnRealDisplay();
    const PromptService::ScopedInstall dialogs(PromptService::fallback());
    const auto box = [](const QString& line) -> QMessageBox& {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QMessageBox*>(window);
                shown && shown->isVisible() && shown->text().endsWith(line))
                return *shown;
        throw std::runtime_error("no box ends with " + line.toStdString());
    };
    Database& db = start(WireProtocol::Packet);
    db.execute("DELETE FROM ReceivedData");
    refuseBoard(db, 7);
    queue({result(m_protocol, 6), result(m_protocol, 7), result(m_protocol, 8)});
    pass();
    ASSERT_EQ(openBoxes(), QStringList{kAsked7});
    for (const bool byWindowManager : {true, false}) {
        SCOPED_TRACE(byWindowManager ? "the window manager's close" : "Escape");
        if (byWindowManager)
            EXPECT_TRUE(tmtest::closeByWindowManager(box(kAsked7)));
        else
            tmtest::pressEscape(box(kAsked7));
        pass();
        pass();
        EXPECT_EQ(openBoxes(), QStringList{kAsked7});
        EXPECT_EQ(station().records().size(), 2u);
        EXPECT_EQ(resultsPerBoard(), "6:1");
        EXPECT_FALSE(QFile::exists(DeadLetterStore::defaultPath()));
    }
    EXPECT_EQ(errorLog().count("ETID=4;"), 1) << "asked again while its question stood";

    db.execute(R"(DROP TRIGGER "refuse")");
    pass();
    EXPECT_EQ(resultsPerBoard(), "6:1,7:1,8:1");
    EXPECT_TRUE(openBoxes().isEmpty()) << "the question of a stored record stays";

    refuseBoard(db, 9);
    queue({result(m_protocol, 9)});
    pass();
    const QString asked9 = "This data package: result of table A5, round 2, board 9.";
    EXPECT_EQ(openBoxes(), QStringList{asked9});
    station().records().pop_front();
    pass();
    EXPECT_TRUE(openBoxes().isEmpty()) << "the question of a record the base station dropped";
    EXPECT_FALSE(QFile::exists(DeadLetterStore::defaultPath()));
}

// On a display the notices of records set aside unasked gather in one window, a line a record:
// fifty records of a section the session lacks make one list of fifty lines and no box. Once the
// director has closed it, the next such record opens a new list.
TEST_F(ReadPass, OnADisplayTheRecordsSetAsideGatherInOneList) {
    if (!tmtest::onRealDisplay())
        return tmtest::rerunOnRealDisplay();
    const PromptService::ScopedInstall dialogs(PromptService::fallback());
    const auto lists = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<QWidget*> shown;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == "NoticeList" && window->isVisible())
                shown.push_back(window);
        return shown;
    };
    const auto lines = [](QWidget* list) {
        QStringList all;
        const auto* items = list->findChild<QListWidget*>("lstNotices");
        for (int row = 0; items && row < items->count(); ++row)
            all << items->item(row)->text();
        return all;
    };
    Database& db = start(WireProtocol::Packet);
    db.execute("DELETE FROM ReceivedData");
    const auto unknownSection = [](uint8_t board) {
        Bytes record = result(WireProtocol::Packet, board);
        record[2] = 5;
        return record;
    };
    for (uint8_t board = 1; board <= 50; ++board)
        station().queueRecord(unknownSection(board));
    queue({result(m_protocol, 7)});
    pass();
    EXPECT_EQ(resultsPerBoard(), "7:1");
    EXPECT_EQ(deadLetters(), 50);
    EXPECT_TRUE(openBoxes().isEmpty());
    ASSERT_EQ(lists().size(), 1u);
    const QStringList listed = lines(lists().front());
    ASSERT_EQ(listed.size(), 50);
    EXPECT_TRUE(listed.front().startsWith("result of table 5 of link number 6, round 2, board 1 ("))
        << listed.front().toStdString();
    EXPECT_TRUE(listed.back().endsWith(": dead letter 50")) << listed.back().toStdString();

    EXPECT_TRUE(tmtest::closeByWindowManager(*lists().front()));
    EXPECT_TRUE(lists().empty());
    queue({unknownSection(51)});
    pass();
    ASSERT_EQ(lists().size(), 1u);
    EXPECT_EQ(lines(lists().front()).size(), 1);
}

// A Yes keeps its record first in the queue however many passes follow, asked again at each; a
// question whose record is stored meanwhile is withdrawn, and the same result sent again and
// refused is asked about afresh, never set aside unasked.
TEST_F(ReadPass, AYesIsNeverOverriddenAndAQuestionGoesWithItsRecord) {
    BoxesLeftOpen boxes;
    Database& db = start(WireProtocol::Packet);
    db.execute("DELETE FROM ReceivedData");
    refuseBoard(db, 7);
    queue({result(m_protocol, 6), result(m_protocol, 7), result(m_protocol, 8)});
    for (int delivery = 1; delivery <= 4; ++delivery) {
        SCOPED_TRACE(delivery);
        pass();
        EXPECT_EQ(openBoxes(), QStringList{kAsked7});
        click(kAsked7, QMessageBox::Yes);
    }
    EXPECT_EQ(errorLog().count("ETID=4;"), 4);
    EXPECT_EQ(station().records().size(), 2u);
    EXPECT_EQ(deadLetters(), 0);

    pass();
    EXPECT_EQ(openBoxes(), QStringList{kAsked7});
    db.execute(R"(DROP TRIGGER "refuse")");
    pass();
    EXPECT_EQ(resultsPerBoard(), "6:1,7:1,8:1");
    EXPECT_TRUE(openBoxes().isEmpty());

    refuseBoard(db, 7);
    queue({result(m_protocol, 7)});
    pass();
    pass();
    EXPECT_EQ(openBoxes(), QStringList{kAsked7});
    EXPECT_EQ(station().records().size(), 1u);
    EXPECT_EQ(deadLetters(), 0);
    click(kAsked7, QMessageBox::No);
    pass();
    EXPECT_EQ(deadLetters(), 1);
    EXPECT_TRUE(station().records().empty());
}

// The file starts to refuse every result between two records of one pass (the scoring program
// changed it while the pass read): the first refused is asked, not given up because one of its
// kind was stored before it. Each No sets one record aside and the next is asked; once the file
// takes results again the one asked is stored and its question withdrawn.
TEST_F(ReadPass, ARefusalBeginningInsideAPassSetsNothingAsideUnasked) {
    BoxesLeftOpen boxes;
    Database& db = start(WireProtocol::Packet);
    db.execute("DELETE FROM ReceivedData");
    const sim::BaseStation::Command read = station().command(4);
    station().setCommand(4, [read, &db, reads = 0](sim::BaseStation& s,
                                                   const Bytes& command) mutable {
        if (++reads == 2)
            db.execute(R"(CREATE TRIGGER "refuse" BEFORE INSERT ON "ReceivedData"
                          BEGIN SELECT RAISE(ABORT, 'refused'); END)");
        return read(s, command);
    });
    queue({result(m_protocol, 6), result(m_protocol, 7), result(m_protocol, 8)});
    for (int tick = 0; tick < 3; ++tick)
        pass();
    EXPECT_EQ(resultsPerBoard(), "6:1");
    EXPECT_EQ(deadLetters(), 0);
    EXPECT_EQ(station().records().size(), 2u);
    EXPECT_EQ(openBoxes(), QStringList{kAsked7});

    click(kAsked7, QMessageBox::No);
    pass();
    EXPECT_EQ(deadLetters(), 1);
    EXPECT_EQ(openBoxes(), QStringList{"This data package: result of table A5, round 2, board 8."});
    db.execute(R"(DROP TRIGGER "refuse")");
    pass();
    EXPECT_EQ(resultsPerBoard(), "6:1,8:1");
    EXPECT_TRUE(station().records().empty());
    EXPECT_TRUE(openBoxes().isEmpty());
}

// Without a display nobody can answer: a record the file refuses on every delivery is not given
// up by an answer nobody gave. It stays at the base station with the records behind it, one line
// on standard error says why, and once the file takes results again every record is stored once.
TEST_F(ReadPass, WithNobodyToAnswerARefusedRecordStaysAtTheBaseStation) {
    ASSERT_FALSE(DisplayShown());
    const PromptService::ScopedInstall dialogs(PromptService::fallback());
    Database& db = start(WireProtocol::Packet);
    db.execute("DELETE FROM ReceivedData");
    db.execute(R"(CREATE TRIGGER "refuse" BEFORE INSERT ON "ReceivedData"
                  BEGIN SELECT RAISE(ABORT, 'refused'); END)");
    queue({result(m_protocol, 6), result(m_protocol, 7), result(m_protocol, 8)});
    testing::internal::CaptureStderr();
    for (int tick = 0; tick < 5; ++tick)
        pass();
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(said.count("tmpro: "), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("(result of table A5, round 2, board 6: ")) << said.toStdString();
    EXPECT_TRUE(said.contains("it stays in the base station")) << said.toStdString();
    EXPECT_EQ(station().records().size(), 3u);
    EXPECT_FALSE(QFile::exists(DeadLetterStore::defaultPath()));
    EXPECT_EQ(acknowledges(), 0u);

    db.execute(R"(DROP TRIGGER "refuse")");
    pass();
    EXPECT_EQ(resultsPerBoard(), "6:1,7:1,8:1");
    EXPECT_TRUE(station().records().empty());
}

// With the data folder refused (others may write in it), a record that can never be stored is
// set aside in memory, said in its notice, and the intake goes on: the results and the director
// call behind it are stored and read, and nothing is written into the refused folder.
TEST_F(ReadPass, WithTheDataFolderRefusedARecordSetAsideIsKeptInMemoryAndTheIntakeGoesOn) {
    start(WireProtocol::Packet);
    const QString data = DataFolder();
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0777), 0);
    const QStringList before = QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    Bytes unknownSection = result(WireProtocol::Packet, 8);
    unknownSection[2] = 5;
    queue({unknownSection, result(m_protocol, 6), {5, 0x00, 0, 3}, result(m_protocol, 7)});
    // The folder refused, then the record set aside.
    tmtest::prompts().answerMessage(PromptResult::Ok);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    pass();

    EXPECT_TRUE(station().records().empty());
    EXPECT_EQ(resultsPerBoard(), "6:1,7:1");
    EXPECT_EQ(sounds.played, QStringList{JoinPath(ProgramFolder(), "Sounds/TDcall.wav")});
    const QString path = DeadLetterStore::defaultPath();
    EXPECT_EQ(path, "DeadLetters.db (in memory only)");
    const std::vector<DeadLetter> letters = DeadLetterStore::open().list();
    ASSERT_EQ(letters.size(), 1u);
    EXPECT_EQ(letters[0].Record, unknownSection);
    const std::vector<MessageRequest>& told = tmtest::prompts().messages();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0].text.contains("kept in memory only")) << told[0].text.toStdString();
    EXPECT_TRUE(told[1].text.contains("Its copy is dead letter 1 in " + path))
        << told[1].text.toStdString();
    EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}
