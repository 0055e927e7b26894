/*
 * Puts result bytes in a simulated terminal's memory and checks the fields read from them, the
 * rows stored, the log and the messages. FillReadBuffer turns the memory into a list of text
 * fields, ProcesScores turns those into ReceivedResult rows that also carry the round and both
 * pairs, and StartRead takes the same path from the dialog. A fake sink keeps the rows for
 * comparison. The session and the terminal's header must be in place before a read, and prompt
 * answers queued before the call that asks.
 */
#include "TerminalFixture.h"
#include "link/LinkFixture.h"
#include "support/TestHarness.h"

#include "admin/TerminalReadDialog.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionSchema.h"
#include "fixtures/SessionBuilder.h"
#include "platform/SettingsStore.h"
#include "session/ReceivedResults.h"
#include "session/SectionTable.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

using namespace tally;

namespace {

// Keeps what would be stored and shown.
class FakeSink final : public TerminalResultSink {
public:
    int32_t store(const ReceivedResult& result) override {
        // failAt counts stores from 1: the row that would get that number throws and is not kept.
        // At 0 no store fails, since the number is at least 1.
        if (failAt == static_cast<int>(rows.size()) + 1)
            throw TmError(3022, QStringLiteral("The changes were not successful"));
        rows.push_back(result);
        // The first row gets id 101, so an id cannot be mistaken for an index into rows.
        return static_cast<int32_t>(rows.size()) + 100;
    }
    void show(int32_t id, const ReceivedResult&) override { shown.push_back(id); }

    int failAt = 0;
    std::vector<ReceivedResult> rows;
    std::vector<int32_t> shown;
};

// The link tests' reader of log lines.
struct LogReader : LinkTest {
    using LinkTest::logLines;
};

// Empty texts keep their separating spaces, which is why a board not played gives three of them in
// "7-3   NS Not played".
QString text(const ReceivedResult& r) {
    return QStringLiteral("%1/%2/%3 %4-%5 %6 %7 %8 %9")
        .arg(r.Round)
        .arg(r.Board)
        .arg(r.Declarer)
        .arg(r.PairNS)
        .arg(r.PairEW)
        .arg(r.Contract, r.Result, r.Direction, r.Remarks);
}

// Section A of seven tables; table 7 plays boards 5 and 6 in round 1 with NS 7 and EW 3, and
// boards 1 and 2 in round 2 with NS 258 and EW 4.
class TerminalReadTest : public TerminalTest {
protected:
    // Order matters here: the database is opened, upgraded and then read into the section table.
    // setRound afterwards overwrites two rounds of the built movement in the database itself.
    TerminalReadTest() {
        OpenSession.SessionDatabase =
            db::Database::open(tmtest::SessionBuilder().mitchell(7).build());
        UpgradeSessionDatabase();
        OpenSession.SessionOpen = true;
        LoadSectionTable();
        const auto setRound = [](int round, int ns, int ew, int low, int high) {
            OpenSession.SessionDatabase.execute(
                QStringLiteral(R"(UPDATE "RoundData" SET "NSPair"=?, "EWPair"=?, "LowBoard"=?,
                                  "HighBoard"=? WHERE "Section"=1 AND "Table"=7 AND "Round"=?)"),
                {ns, ew, low, high, round});
        };
        // The two rounds share no board, so the board number settles the round: board 5 gives
        // round 1, board 1 gives round 2 with pair 258.
        setRound(1, 7, 3, 5, 6);
        setRound(2, 258, 4, 1, 2);
        terminal.store(0, {0x20, 0x21});
        terminal.store(0x0EFE, {0x0E, 0x80});
        terminal.store(0x0F00, {0x00, 0x07, 0x00});
    }
    // The edition letter lies two bytes below the version pointer 0x0E80, and the results start at
    // 0x0F04. Only the bytes given are overwritten, so a list needs its closing 0x00 to keep the
    // read out of older bytes.
    void storeResults(const Bytes& bytes, char edition = 's') {
        terminal.store(0x0E7E, {static_cast<uint8_t>(edition)});
        terminal.store(0x0F04, bytes);
    }
    QString status() const { return dialog.findChild<QLabel*>("lblStatus")->text(); }

    // The sink comes first because m_sink refers to it; members are destroyed in reverse, so the
    // dialog goes before the sink it reports to.
    FakeSink sink;
    TerminalResultSink::ScopedInstall m_sink{sink};
    frmReadTmaker dialog;
};

TEST_F(TerminalReadTest, ReadsAndStoresTheResults) {
    struct Case {
        const char* what;
        Bytes bytes;
        char edition;
        QStringList fields;
        QStringList stored;
    };
    // In 0x12 (16 + 2) the 2 is the level and the 16 stands for hearts; 0x59 is 64 + 24 + 1:
    // doubled, spades, level 1. A 0x40 on its own adds the field "**1", which leaves no trace in
    // the row, while 0x41 is board 1 with 256 added to the pair, so 0x02 becomes 258.
    const Case cases[] = {
        {"standard",
         {0x40, 0x05, 0x03, 0x12, 0x11, 0x00},
         's',
         {"A", "7", "**1", "5", "3", "EW", "2 H", "+1", "***"},
         {"1/5/3 7-3 2 H +1 EW "}},
        {"extended",
         {0x40, 0x05, 0x03, 0x12, 0x11, 0x00},
         'a',
         {"A", "7", "**1", "5", "3", "N", "2 H", "+1", "***"},
         {"1/5/3 7-3 2 H +1 N "}},
        {"pair above 255, doubled and down",
         {0x41, 0x02, 0x59, 0x83, 0x00},
         's',
         {"A", "7", "1", "258", "NS", "1 S x", "-3", "***"},
         {"2/1/258 258-4 1 S x -3 NS "}},
        {"not played",
         {0x06, 0x07, 0x00, 0x80, 0x00},
         's',
         {"A", "7", "6", "7", "NS", "NP", "", "***"},
         {"1/6/7 7-3   NS Not played"}},
        {"wrong direction",
         {0x05, 0x03, 0x22, 0x80, 0x00},
         's',
         {"A", "7", "5", "3", "NS", "2 NT", "=", "***"},
         {"1/5/3 7-3 2 NT = NS Wrong direction"}},
    };
    for (const Case& c : cases) {
        sink.rows.clear();
        storeResults(c.bytes, c.edition);
        const auto fields = FillReadBuffer("A", 7, c.edition == 'a' ? "a" : "s", 0x21);
        ASSERT_TRUE(fields) << c.what;
        EXPECT_EQ(*fields, c.fields) << c.what;
        // The direction comes from the terminal's bytes, not from the movement: in the last case
        // pair 3 reads as NS but sits EW in round 1, and the row gets its remark from that
        // conflict.
        ProcesScores(*fields, c.edition == 'a' ? "a" : "s");
        QStringList stored;
        for (const ReceivedResult& r : sink.rows)
            stored << text(r);
        EXPECT_EQ(stored, c.stored) << c.what;
    }
}

TEST_F(TerminalReadTest, StartReadStoresLogsAndShows) {
    storeResults({0x40, 0x05, 0x03, 0x12, 0x11, 0x40, 0x06, 0x07, 0x00, 0x80, 0x00});
    dialog.StartRead();
    ASSERT_EQ(sink.rows.size(), 2u);
    EXPECT_EQ(sink.shown, (std::vector<int32_t>{101, 102}));
    const QStringList log = LogReader::logLines("TMProLog.log");
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], "A7, 7-3, round 1, board 5, 2 H +1 by pair 3 EW (local data)");
    EXPECT_EQ(log[1], "A7, 7-3, round 1, board 6,   by pair 7 NS (Not played) (local data)");
    EXPECT_TRUE(status().endsWith(GetText(1413)));
}

TEST_F(TerminalReadTest, UnknownCodesAreStoredAsArbitral) {
    // A special code nobody knows, and the contract strains that have no text (40, 48, 56).
    for (const uint8_t contract : {0x00, 0x29, 0x31, 0x3A}) {
        sink.rows.clear();
        // 0x29 is 40 + 1, 0x31 is 48 + 1 and 0x3A is 56 + 2. Contract 0x00 meant "not played" with
        // result byte 0x80 above; with 0x1F it is an unknown code.
        storeResults({0x05, 0x03, contract, 0x1F, 0x00});
        tmtest::prompts().answerMessage(PromptResult::Ok);
        const auto fields = FillReadBuffer("A", 7, "s", 0x21);
        ASSERT_TRUE(fields);
        EXPECT_EQ(tmtest::prompts().messages().back().text, GetText(1022) + " 5");
        ProcesScores(*fields, "s");
        ASSERT_EQ(sink.rows.size(), 1u);
        // The cast prints the code as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(sink.rows[0].Remarks, "Arbitral score") << int(contract);
        EXPECT_EQ(sink.rows[0].Contract, "");
    }
}

TEST_F(TerminalReadTest, ATableOfAnotherComputerIsRefused) {
    SettingsStore::save(kSettingsApp, "Settings", "Programmode", "1");
    OpenSession.ThisClientID = 2;
    storeResults({0x05, 0x03, 0x12, 0x11, 0x00});
    tmtest::prompts().answerMessage(PromptResult::Ok);
    dialog.StartRead();
    EXPECT_EQ(tmtest::prompts().messages().back().text, GetText(1020));
    EXPECT_TRUE(sink.rows.empty());
    EXPECT_EQ(status(), GetText(1410));
}

TEST_F(TerminalReadTest, AnUnfinishedReadStoresNothing) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"silence", [this] { terminal.silenceFrom(42); }}, // in the second result
        // No end mark anywhere: the walk ends with the memory, not where the address wraps.
        {"no end mark",
         [this] {
             // The counter needs more than 16 bits: a 16-bit one would wrap to 0 after 0xFFFF and
             // the loop would not end.
             for (uint32_t a = 0x0F04; a < 0x10000; ++a)
                 terminal.mainMemory()[a] = 0x40;
         }},
    };
    for (const Case& c : cases) {
        // Has to precede prepare, which in the second case overwrites these bytes. In the silence
        // case the first result is complete, so the empty sink shows that storing waits for the
        // whole read.
        storeResults({0x05, 0x03, 0x12, 0x11, 0x05, 0x03, 0x12, 0x11, 0x00});
        c.prepare();
        tmtest::prompts().answerMessage(PromptResult::Ok);
        dialog.StartRead();
        ASSERT_FALSE(tmtest::prompts().messages().empty()) << c.what;
        EXPECT_EQ(tmtest::prompts().messages().back().text, GetText(1023)) << c.what;
        EXPECT_TRUE(sink.rows.empty()) << c.what;
        EXPECT_EQ(status(), GetText(1410)) << c.what;
        // The cases share one terminal, so silence left on would spoil the next one.
        terminal.speakAgain();
    }
}

TEST_F(TerminalReadTest, AResultWithoutItsRoundStopsTheWalkKeepingEarlierOnes) {
    storeResults({0x05, 0x03, 0x12, 0x11, 0x09, 0x03, 0x12, 0x11, 0x05, 0x03, 0x12, 0x11, 0x00});
    tmtest::prompts().answerMessage(PromptResult::Yes);
    dialog.StartRead();
    // Board 9 is in neither round set by the fixture. The valid result after it is not stored
    // either, because the walk has stopped.
    ASSERT_EQ(sink.rows.size(), 1u);
    const QString box = tmtest::prompts().messages().back().text;
    // Fields count from 0: A, 7, 5, 3, EW, 2 H and +1 are 0 to 6, so the 9 of the second result is
    // field 7.
    EXPECT_TRUE(box.contains("cnt=7\rval=9\rL=1")) << box.toStdString();
}

TEST_F(TerminalReadTest, ALineChangeDuringTheReadIsIgnored) {
    storeResults({0x05, 0x03, 0x12, 0x11, 0x00});
    int events = 0;
    sink.failAt = 0;
    QTimer::singleShot(0, &dialog, [&] {
        ++events;
        dialog.StartRead();
    });
    // The store lets window events run, as the list and the log do in the program.
    class PumpingSink final : public TerminalResultSink {
    public:
        explicit PumpingSink(FakeSink& inner) : m_inner(inner) {}
        int32_t store(const ReceivedResult& r) override {
            QCoreApplication::processEvents();
            return m_inner.store(r);
        }
        void show(int32_t id, const ReceivedResult& r) override { m_inner.show(id, r); }

    private:
        FakeSink& m_inner;
    } pumping(sink);
    // Declared after pumping, so the installation ends before the sink it refers to is destroyed.
    TerminalResultSink::ScopedInstall install(pumping);
    dialog.StartRead();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(sink.rows.size(), 1u);
}

} // namespace
