// The concurrent instance beside the first copy, each with a base station of its own, and one
// pager transmitter: the program, its partner, both stations and the transmitter are processes
// of their own. The director calls are queued on the stations while the programs run, and each
// frame is waited for as the transmitter tells it.

#include "ProgramProcess.h"

#include "common/Settings.h"
#include "fixtures/SessionBuilder.h"
#include "pager/KeptDirectorCalls.h"
#include "platform/SettingsStore.h"
#include "platform/db/Database.h"
#include "shell/PartnerInstance.h"
#include "support/TestHarness.h"

#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace tally;
using namespace tmtest;

namespace {

// A simulator process whose output is read line by line.
class Simulator {
public:
    Simulator(const char* name, const QStringList& arguments) {
        m_process.start(binary(name), arguments);
        device = nextLine();
    }
    ~Simulator() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The next line of output, waited for up to two minutes; empty when none came.
    QString nextLine() {
        if (!m_process.canReadLine()) {
            QEventLoop loop;
            QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, [&] {
                if (m_process.canReadLine())
                    loop.quit();
            });
            QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    // Writes one command line and gives the answer.
    QString command(const QByteArray& line) {
        m_process.write(line + '\n');
        return nextLine();
    }
    // Ends the simulator by closing its input; gives what it wrote from then on.
    QStringList finalLines() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(120000);
        return QString::fromLocal8Bit(m_process.readAllStandardOutput())
            .split('\n', Qt::SkipEmptyParts);
    }

    QString device;

private:
    QProcess m_process;
};

class ConcurrentPager : public ::testing::Test {
protected:
    ConcurrentPager() {
        SettingsStore::save(kSettingsApp, "Settings", "Language", "0");
        SettingsStore::save(kSettingsApp, "Settings", "PagingSystem", "yes");
        writeTextFile(GetTMProfileLocation() + "/MyPagers.csv",
                      "\"Pager\",\"Sections\"\r\n\"0000012\",\"999\"\r\n");
        m_session = SessionBuilder()
                        .mitchell(4)
                        .mitchell(4)
                        .clientOptions()
                        .client(GetLocalComputerName())
                        .build(tempRoot() + "/two stations.tsd");
        // The first copy's station on USB, the partner's on a serial port.
        m_ports = m_first.device + "=USB\\VID_04D8&PID_FE88:" + m_second.device + ':' + m_link +
                  "=FTDIBUS\\COMPORT&VID_2A3F&PID_0001";
    }
    ~ConcurrentPager() override {
        for (QProcess* program : {&m_program, &m_partner}) {
            program->kill();
            program->waitForFinished(5000);
        }
    }

    // The first copy, as the scoring program starts it, or the partner as the first copy does.
    void start(QProcess& program, bool partner) {
        const QStringList arguments = partner ? PartnerArguments(m_session, true, {})
                                              : QStringList{"/f:[" + m_session + "]", "/s", "/r"};
        startProgram(program, arguments, m_ports);
    }
    // Until the copy has loaded its station: the partner's lines are marked as its own.
    bool loaded(QProcess& program, bool partner) {
        return waitForProgramLog(program, [partner](const QStringList& lines) {
            const QString mark = partner ? "Tallymaker Pro: " : "";
            QStringList loads;
            for (const QString& line : lines)
                if (line.startsWith(mark) && line.contains(" added to server ("))
                    loads << line;
            return loads.size() >= 8;
        });
    }
    // Table `table` of section `section` (1: A, 2: B) calls the director on `station`; gives the
    // message the transmitter took for it.
    QString call(Simulator& station, int section, int table) {
        EXPECT_EQ(station.command(QString("record %1,0,%2,1").arg(table).arg(section - 1).toLatin1()),
                  "QUEUED");
        return m_transmitter.nextLine();
    }

    Simulator m_first{"tm-basesim", {}};
    Simulator m_second{"tm-basesim", {}};
    const QString m_link = tempRoot() + "/ttyPager";
    Simulator m_transmitter{"tm-pagersim", {"--tell", "--link", m_link}};
    QString m_session;
    QString m_ports;
    QProcess m_program;
    QProcess m_partner;
};

// Whether the transmitter took the call of table `table` of section `letter`:
// "TOOK <pager> <the call's text> (<time>)".
bool tookCall(const QString& took, const QString& letter, int table) {
    return took.startsWith(QString("TOOK 0000012 TD call at table: %1 %2 (").arg(letter).arg(table));
}

// The pages the copies keep, read from their store as another program reads it.
int keptPages() {
    const QString path = KeptDirectorCalls::defaultPath();
    if (!QFile::exists(path))
        return 0;
    db::Database store = db::Database::open(path);
    return store.lookup(R"(SELECT COUNT(*) FROM "Pages")").toInt32();
}

// Waits, woken by every write of the store, until it keeps `count` pages; false when it does not
// within two minutes.
bool waitForKeptPages(int count) {
    const QString path = KeptDirectorCalls::defaultPath();
    QFileSystemWatcher watcher({path + "-wal", GetDataFolder()});
    QEventLoop loop;
    const auto check = [&] {
        if (keptPages() == count)
            loop.quit();
    };
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, check);
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, check);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (keptPages() != count)
        loop.exec();
    return keptPages() == count;
}

} // namespace

// Each copy reads the calls of its own station; the first copy owns the transmitter and the
// partner hands its pages to it, also while the transmitter is unplugged for a moment. Each copy
// is killed in turn while the other runs: the one left takes the transmitter over, and a copy
// started again hands its pages to it. Every call is framed once.
TEST_F(ConcurrentPager, EveryCallOfEitherStationIsPagedOnceWhicheverCopyGoes) {
    ASSERT_FALSE(m_first.device.isEmpty());
    ASSERT_FALSE(m_second.device.isEmpty());
    ASSERT_FALSE(m_transmitter.device.isEmpty());
    start(m_program, false);
    ASSERT_TRUE(loaded(m_program, false)) << logLines("/TMProLog.log").join('\n').toStdString();
    ASSERT_TRUE(logLines("/TMProLog.log")
                    .contains("Tallymaker pager transmitter connected on port " + m_link));
    start(m_partner, true);
    ASSERT_TRUE(loaded(m_partner, true)) << logLines("/TMProLog.log").join('\n').toStdString();

    // A call of the partner's goes first each time: the owner's own call is framed only after
    // the transmitter answered the partner's, so the partner has heard that its page is done.
    const auto expectCall = [this](Simulator& station, int section, int table) {
        const QString took = call(station, section, table);
        EXPECT_TRUE(tookCall(took, section == 1 ? "A" : "B", table)) << took.toStdString();
    };
    // Both calls are read while the transmitter is unplugged.
    ASSERT_EQ(m_transmitter.command("vanish"), "VANISHED");
    ASSERT_EQ(m_second.command("record 1,0,1,1"), "QUEUED");
    ASSERT_EQ(m_first.command("record 1,0,0,1"), "QUEUED");
    ASSERT_TRUE(waitForProgramLog(m_partner, [](const QStringList& lines) {
        return !lines.filter(QRegularExpression("^A1, .*TD-call$")).isEmpty() &&
               !lines.filter(QRegularExpression("^Tallymaker Pro: B1, .*TD-call$")).isEmpty();
    })) << logLines("/TMProLog.log").join('\n').toStdString();
    ASSERT_EQ(m_transmitter.command("return"), "RETURNED");
    QStringList both{m_transmitter.nextLine(), m_transmitter.nextLine()};
    both.sort();
    EXPECT_TRUE(tookCall(both[0], "A", 1) && tookCall(both[1], "B", 1))
        << both.join('|').toStdString();
    expectCall(m_second, 2, 2);
    expectCall(m_first, 1, 2);
    // A page the transmitter took but whose answer the owner has not read yet would be sent
    // again by the owner's next start: the kill waits until every page is finished.
    ASSERT_TRUE(waitForKeptPages(0));

    m_program.kill(); // the owner
    ASSERT_TRUE(m_program.waitForFinished(60000));
    expectCall(m_second, 2, 3);
    start(m_program, false);
    ASSERT_TRUE(waitForProgramLog(m_program, [](const QStringList& lines) {
        return lines.filter(QRegularExpression("^Starting ")).size() == 2 &&
               lines.filter(QRegularExpression("^[^T].* added to server \\(")).size() >= 16;
    }));
    expectCall(m_first, 1, 3);
    expectCall(m_second, 2, 4);

    m_partner.kill(); // the owner now
    ASSERT_TRUE(m_partner.waitForFinished(60000));
    expectCall(m_first, 1, 4);

    const QStringList frames =
        m_transmitter.finalLines().filter(QRegularExpression("^FRAME "));
    EXPECT_EQ(frames.size(), 8) << frames.join('\n').toStdString();
}

// Both copies end while the transmitter is unplugged, each with the page of a call waiting: the
// owner is ended as the system ends it (SIGTERM) and says what it keeps, the concurrent instance
// is killed. Each shows its call again when it is started with the session, and pages it, once.
TEST_F(ConcurrentPager, ThePagesWaitingWhenBothCopiesEndAreSentAtTheirNextStart) {
    ASSERT_FALSE(m_transmitter.device.isEmpty());
    start(m_program, false);
    ASSERT_TRUE(loaded(m_program, false)) << logLines("/TMProLog.log").join('\n').toStdString();
    start(m_partner, true);
    ASSERT_TRUE(loaded(m_partner, true)) << logLines("/TMProLog.log").join('\n').toStdString();

    ASSERT_EQ(m_transmitter.command("vanish"), "VANISHED");
    ASSERT_EQ(m_second.command("record 1,0,1,1"), "QUEUED");
    ASSERT_EQ(m_first.command("record 1,0,0,1"), "QUEUED");
    ASSERT_TRUE(waitForKeptPages(2));
    m_program.terminate();
    ASSERT_TRUE(m_program.waitForFinished(60000));
    EXPECT_EQ(logLines("/TMProLog.log").filter(QRegularExpression("^Pager: \\d")),
              QStringList{"Pager: 1 pager message(s) of director calls have not been sent yet: "
                          "they are kept and sent when this session is opened again"});
    m_partner.kill();
    ASSERT_TRUE(m_partner.waitForFinished(60000));
    EXPECT_EQ(keptPages(), 2);
    ASSERT_EQ(m_transmitter.command("return"), "RETURNED");

    const QString resumed = "Director calls kept from the last run: 1 shown again, 1 page(s) "
                            "sent again";
    start(m_program, false);
    ASSERT_TRUE(waitForProgramLog(m_program, [&](const QStringList& lines) {
        return lines.contains(resumed);
    })) << logLines("/TMProLog.log").join('\n').toStdString();
    const QString first = m_transmitter.nextLine();
    EXPECT_TRUE(tookCall(first, "A", 1)) << first.toStdString();
    start(m_partner, true);
    ASSERT_TRUE(waitForProgramLog(m_partner, [&](const QStringList& lines) {
        return lines.contains("Tallymaker Pro: " + resumed);
    })) << logLines("/TMProLog.log").join('\n').toStdString();
    const QString second = m_transmitter.nextLine();
    EXPECT_TRUE(tookCall(second, "B", 1)) << second.toStdString();
    EXPECT_TRUE(waitForKeptPages(0));

    const QStringList frames = m_transmitter.finalLines().filter(QRegularExpression("^FRAME "));
    EXPECT_EQ(frames.size(), 2) << frames.join('\n').toStdString();
}
