// Results stream in from the base station faster than a slow disk stores them, and the program
// answers all the same: the director's close and click, a termination signal and the scoring
// program's close request are each answered within a second, however much is still queued. The
// real main loop reads into the real session file, on a display.

#include "ShellFixture.h"

#include "fixtures/FaultyDisk.h"
#include "support/RealDisplay.h"

#include "common/ProgramState.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "options/OptionsGeneral.h"
#include "platform/Clock.h"
#include "platform/LongStep.h"
#include "platform/TerminationSignals.h"
#include "session/SectionTable.h"
#include "shell/MainLoop.h"
#include "shell/SessionWork.h"

#include <QDialog>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <qpa/qwindowsysteminterface.h>

using namespace tally;
using namespace tmtest;

namespace {

constexpr std::chrono::milliseconds kSlowSync{400};
constexpr qint64 kRecordEveryMs = 500;
constexpr qint64 kAnsweredWithinMs = 1000;

qint64 nowMs() {
    return Clock::current().steadyMs();
}

// Notes the first close of the window that runs outside every step of the program's own: the
// close answered, not kept. A close the program makes by itself is refused here once noted, so
// that the test goes on; the director's reaches the window, which asks its question.
class CloseAnswered final : public QObject {
public:
    std::optional<qint64> atMs;
    bool letThrough = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close || LongStep::underWay())
            return false;
        if (!atMs)
            atMs = nowMs();
        if (letThrough)
            return false;
        event->ignore();
        return true;
    }
};

enum class Asked { WindowClose, Click, Signal, CloseRequest };

class StreamOnSlowDisk : public ShellTest {
protected:
    StreamOnSlowDisk() {
        StationLink.PacketMode = 1;
        StationLink.ServerFirmwareText = "1.2.7";
        StationLink.ServerFound = true;
        ProgramStatus.ServerConnected = true;
    }
    void TearDown() override {
        window.loop().communicationTimer().stop();
        disk.slowSyncs(std::chrono::milliseconds(0));
        if (OpenSession.SessionOpen)
            CloseSessionDatabase();
    }

    // Results of table 5, round 2, each of its own board: `count` more at the base station.
    void queueResults(int count) {
        for (int i = 0; i < count; ++i) {
            const auto board = uint8_t(++m_boards);
            line.station().queueRecord({5, 0x30, 0, 2, board, 5, 12, 16, 0, 28, 16, 64 + 37});
        }
    }
    // A record every kRecordEveryMs from the stream's start, looked at whenever the program
    // reads; `atRead` runs at the read it names (counted from 1).
    void stream(int atRead, std::function<void()> ask) {
        const qint64 startedMs = nowMs();
        const sim::BaseStation::Command read = line.station().command(CommandCode::ReadData);
        line.station().setCommand(CommandCode::ReadData, [=, this, reads = 0, due = 0](
                                                             sim::BaseStation& station,
                                                             const Bytes& command) mutable {
            const int dueNow = int((nowMs() - startedMs) / kRecordEveryMs);
            queueResults(dueNow - std::exchange(due, dueNow));
            if (++reads == atRead) {
                ask();
                askedMs = nowMs();
                executedWhenAsked = line.station().executed().size();
            }
            return read(station, command);
        });
    }
    // The real main loop's events until the question was answered (or long past every bound).
    void runUntil(const std::function<bool()>& answered) {
        QEventLoop events;
        QTimer look;
        const qint64 giveUpMs = nowMs() + 30 * kAnsweredWithinMs;
        QObject::connect(&look, &QTimer::timeout, &events, [&] {
            if (answered() || nowMs() > giveUpMs)
                events.quit();
        });
        look.start(5);
        window.loop().NextTickReads = true;
        window.loop().communicationTimer().start();
        events.exec();
    }
    int storedResults() const {
        return OpenSession.SessionDatabase.lookup(R"(SELECT COUNT(*) FROM "ReceivedData")")
            .toInt32();
    }

    FaultyDisk disk; // before the session's connection, which opens its files through it
    StationOnPort line;
    ReadPassIntake intake;
    const ScopedService<ResultIntake> m_intakeSet{window.services().intake, intake};
    std::optional<qint64> askedMs;
    size_t executedWhenAsked = 0;

private:
    int m_boards = 0;
};

class StreamAsked : public StreamOnSlowDisk, public ::testing::WithParamInterface<Asked> {};

TEST_P(StreamAsked, WhatIsAskedIsAnsweredWithinASecond) {
    if (!onRealDisplay())
        return rerunOnRealDisplay();
    openSession(SessionBuilder().mitchell(5).clientOptions().client(computer()));
    LoadSectionTable();
    const QString session = OpenSession.SessionDatabase.name();
    window.show();
    QPushButton button(QStringLiteral("Click"));
    std::optional<qint64> clickedMs;
    QObject::connect(&button, &QPushButton::clicked, [&clickedMs] {
        if (!clickedMs)
            clickedMs = nowMs();
    });
    button.resize(120, 40);
    button.show();
    QCoreApplication::processEvents();
    ASSERT_NE(button.windowHandle(), nullptr);
    CloseAnswered close;
    window.installEventFilter(&close);
    const TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::requested, &window,
                     [this](int signal) { window.closeOnSignal(signal); });

    std::function<void()> ask;
    std::function<std::optional<qint64>()> answeredAt = [&close] { return close.atMs; };
    switch (GetParam()) {
    case Asked::WindowClose:
        close.letThrough = true;
        prompts().answerMessage(PromptResult::No);
        ask = [this] { ASSERT_TRUE(sendWindowManagerClose(window)); };
        break;
    case Asked::Click:
        ask = [&button] {
            QWindow* const shown = button.windowHandle();
            const QPointF centre(60, 20);
            using Queue = QWindowSystemInterface;
            for (const auto& [type, buttons] :
                 {std::pair{QEvent::MouseButtonPress, Qt::MouseButtons(Qt::LeftButton)},
                  std::pair{QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton)}})
                Queue::handleMouseEvent<Queue::AsynchronousDelivery>(
                    shown, centre, shown->mapToGlobal(centre), buttons, Qt::LeftButton, type);
        };
        answeredAt = [&clickedMs] { return clickedMs; };
        break;
    case Asked::Signal:
        ask = [] { std::raise(SIGTERM); };
        break;
    case Asked::CloseRequest:
        // As the scoring program writes it, through a connection of its own.
        ask = [session] {
            db::Database::open(session).execute(R"(UPDATE "Clients" SET "ShutDownTPCNow"=-1)");
        };
        break;
    }

    queueResults(4);
    disk.slowSyncs(kSlowSync);
    stream(3, ask);
    runUntil([&] { return answeredAt().has_value(); });
    const size_t queuedAtTheAnswer = line.station().records().size();
    const int stored = storedResults();

    ASSERT_TRUE(askedMs.has_value()) << "nothing was read";
    ASSERT_TRUE(answeredAt().has_value()) << "not answered";
    const qint64 tookMs = *answeredAt() - *askedMs;
    if (GetParam() == Asked::CloseRequest) {
        // Obeyed at the first housekeeping tick after it was written: the request is cleared
        // in the session first, which waits for the disk once more.
        const std::vector<Bytes>& executed = line.station().executed();
        EXPECT_EQ(std::count_if(executed.begin() + std::ptrdiff_t(executedWhenAsked), executed.end(),
                                [](const Bytes& command) { return command.front() == 18; }),
                  1)
            << "housekeeping ticks before the request was obeyed";
        EXPECT_LT(tookMs, kAnsweredWithinMs + kSlowSync.count());
    } else {
        EXPECT_LT(tookMs, kAnsweredWithinMs);
    }
    EXPECT_GT(queuedAtTheAnswer, 0u) << "the stream ran dry before the answer";
    EXPECT_GE(stored, 2) << "the results were not read as they came";
    if (GetParam() == Asked::WindowClose)
        EXPECT_EQ(prompts().messages().size(), 1u) << "the close asks whether to end the reading";
}

// The general options' OK while records wait: its changes are one replace of the settings file,
// and the next record is stored once that replace and the record's own commit are on the disk,
// not after a replace a setting.
TEST_F(StreamOnSlowDisk, OptionsOkWhileRecordsWaitHoldsTheReadingForOneSave) {
    openSession(SessionBuilder().mitchell(5).clientOptions().client(computer()));
    LoadSectionTable();
    frmOptionsGeneral options(nullptr, &window);
    options.Form_Load();
    options.show();
    std::optional<qint64> okMs;
    int storedAtOk = 0;
    size_t fileSyncsBefore = 0;
    size_t fileSyncsAfter = 0;
    queueResults(4);
    disk.slowSyncs(kSlowSync);
    // OK is pressed from the main loop, as the director presses it, while the pass that read the
    // second record has left the rest queued.
    stream(2, [&] {
        QTimer::singleShot(0, &options, [&] {
            storedAtOk = storedResults();
            fileSyncsBefore = disk.fileSyncNames().size();
            okMs = nowMs();
            options.cmdOK_Click();
            fileSyncsAfter = disk.fileSyncNames().size();
        });
    });
    runUntil([&] { return okMs && fileSyncsAfter > 0 && storedResults() > storedAtOk; });

    ASSERT_TRUE(okMs.has_value()) << "OK was never pressed";
    EXPECT_EQ(options.result(), QDialog::Accepted);
    const std::vector<std::string> synced = disk.fileSyncNames();
    const auto settingsFiles = std::count_if(
        synced.begin() + std::ptrdiff_t(fileSyncsBefore),
        synced.begin() + std::ptrdiff_t(fileSyncsAfter),
        [](const std::string& name) { return name.find("WTCP.ini") != std::string::npos; });
    EXPECT_EQ(settingsFiles, 1) << "settings files replaced by one OK";
    ASSERT_GT(storedResults(), storedAtOk) << "nothing stored after OK";
    EXPECT_GT(line.station().records().size(), 0u) << "the stream ran dry";
    // The replace (the new file and its folder), then a pass: within a second of the save.
    EXPECT_LT(nowMs() - *okMs, 2 * kSlowSync.count() + kAnsweredWithinMs);
}

INSTANTIATE_TEST_SUITE_P(Asked, StreamAsked,
                         ::testing::Values(Asked::WindowClose, Asked::Click, Asked::Signal,
                                           Asked::CloseRequest),
                         [](const auto& info) {
                             switch (info.param) {
                             case Asked::WindowClose:
                                 return "TheWindowsClose";
                             case Asked::Click:
                                 return "AClick";
                             case Asked::Signal:
                                 return "SIGTERM";
                             case Asked::CloseRequest:
                                 return "TheScoringProgramsCloseRequest";
                             }
                             return "";
                         });

} // namespace
