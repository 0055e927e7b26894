/*
 * Sends deals from a session database to a simulated base station, then checks the commands it
 * executed and the report text. Rows in Tables link a section to the groups that receive its
 * deals, HandRecord supplies the cards, and HandEvaluation the trick counts, which are packed into
 * eight extra bytes when the station's protocol level allows it. The tests fill these tables
 * first, then send, then read back the station's log. The last test leaves the sending aside and
 * checks how the intake's solver shares the event loop with the windows.
 */
#include "handrecords/HandRecordSender.h"

#include "ImportFixture.h"
#include "link/LinkFixture.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace tmtest {
namespace {

using namespace tally;

class SendingTest : public LinkTest {
protected:
    void SetUp() override {
        // The send functions are mostly called without a database argument, so the rows must be in
        // the global session database.
        OpenSession.SessionDatabase = db::Database::create(tempRoot() + "/session.tsd");
        CreateDealTables(db());
        db().createTable({"Tables",
                          {db::FieldDef::integer("Section"), db::FieldDef::integer("Table"),
                           db::FieldDef::integer("Group")},
                          {}});
        deals = DealerFixtureDeals(sourceDir());
    }
    static db::Database& db() { return OpenSession.SessionDatabase; }
    void table(int section, int number, int group) {
        db().execute(R"(INSERT INTO "Tables" ("Section", "Table", "Group") VALUES (?, ?, ?))",
                     {section, number, group});
    }
    // Every strain of the board's evaluation row the same number of tricks.
    void evaluate(int section, int board, int tricks) {
        // Four seats by five strains make twenty columns, 22 with the two keys. Names and values
        // are appended in step, because the placeholders are bound by position.
        QStringList fields{"Section", "Board"};
        db::Params values{section, board};
        for (const char* seat : {"North", "East", "South", "West"})
            for (const char* strain : {"Spades", "Hearts", "Diamonds", "Clubs", "Notrump"}) {
                fields.push_back(QString(seat) + strain);
                values.push_back(tricks);
            }
        // The template supplies the outer quotes and the join the inner ones. Both arguments go in
        // through one call, so the inserted text is not searched for place markers again.
        db().execute(QString(R"(INSERT INTO "HandEvaluation" ("%1") VALUES (%2))")
                         .arg(fields.join("\",\""), QStringList(fields.size(), "?").join(',')),
                     values);
    }
    // Every count 0 but those assigned; without assignments, every field empty.
    db::Record evaluationRow(const QString& assignments) {
        // The query at the end takes the first row it finds, so the one built here has to be the
        // only one.
        db().execute(R"(DELETE FROM "HandEvaluation")");
        if (assignments.isEmpty()) {
            db().execute(R"(INSERT INTO "HandEvaluation" ("Section", "Board") VALUES (1, 1))");
        } else {
            evaluate(1, 1, 0);
            // The assignments are pasted in as SQL, so callers write quoted column names.
            db().execute(R"(UPDATE "HandEvaluation" SET )" + assignments);
        }
        return db().openForwardOnly(R"(SELECT * FROM "HandEvaluation")").record();
    }
    // The hand-record commands the station executed, as (group byte, board, payload size).
    std::vector<std::array<int, 3>> dealCommands() const {
        std::vector<std::array<int, 3>> sent;
        // The station's accessor is not const, hence the cast; the log is just read. Byte 23 opens
        // a hand-record command. Its size tells whether trick counts went along: 16 bytes without,
        // 24 with.
        for (const Bytes& command : const_cast<SendingTest*>(this)->station().executed())
            if (command.at(0) == 23)
                sent.push_back({command.at(1), command.at(2), int(command.size())});
        return sent;
    }

    QStringList deals;
    LetterSections letters;
    // Must stay below the object it installs: members are built in order and destroyed in reverse,
    // so the letters outlive their installation.
    const SessionSections::ScopedInstall lettersInstalled{letters};
};

TEST_F(SendingTest, TrickTables) {
    // Each seat takes two bytes, low byte first, and each strain three bits holding the tricks
    // above six, in the order diamonds, clubs, hearts, spades, notrump. Here that is 3 + 4×8 +
    // 2×64 + 1×512 + 7×4096 = 29347, or 114×256 + 163.
    EXPECT_EQ(PackDoubleDummyTable(evaluationRow(
                  R"("NorthDiamonds"=9, "NorthClubs"=10, "NorthHearts"=8, "NorthSpades"=7,
                     "NorthNotrump"=13)")),
              Bytes({163, 114, 0, 0, 0, 0, 0, 0}));
    // West is the last pair: 5×64 = 320 gives the bytes 64 and 1. Six tricks give 0, just as no
    // tricks do.
    EXPECT_EQ(PackDoubleDummyTable(evaluationRow(R"("WestHearts"=11, "WestSpades"=6)")),
              Bytes({0, 0, 0, 0, 0, 0, 64, 1}));
    // East is the second pair: one club above six gives 8, and 7×512 = 3584 gives 14 in the high
    // byte.
    EXPECT_EQ(PackDoubleDummyTable(evaluationRow(R"("EastSpades"=13, "EastClubs"=7)")),
              Bytes({0, 0, 8, 14, 0, 0, 0, 0}));
    EXPECT_EQ(PackDoubleDummyTable(evaluationRow({})), Bytes(8, 0)); // empty fields
}

TEST_F(SendingTest, TrickTablesGoFromProtocolLevelThree) {
    table(1, 1, 2);
    AddDeal(db(), 1, 1, deals[0]);
    AddDeal(db(), 1, 2, deals[1]);
    // Board 2 gets no evaluation row, so its command must stay at 16 bytes even at level 3.
    evaluate(1, 1, 9);
    for (const int level : {2, 3}) {
        SCOPED_TRACE(level);
        sim::StationOptions options;
        options.protocolLevel = level;
        // A new station for each level, so that the log compared below holds the commands of one
        // pass.
        useStation(options);
        QString report;
        int group = 0;
        EXPECT_FALSE(SendHandRecords(1, report, 0, group).failed());
        // The argument goes in as 0 and comes back as the group found in Tables.
        EXPECT_EQ(group, 2);
        const std::vector<std::array<int, 3>> expected{{2, 1, level >= 3 ? 24 : 16}, {2, 2, 16}};
        EXPECT_EQ(dealCommands(), expected);
        // The station files deals under group and board. The 52 cards take 13 bytes, two bits for
        // each, and South's hearts are entry 2×4 + 1 = 9 of the sixteen holdings.
        const Bytes held = station().memory().deals.at({2, 1});
        EXPECT_EQ(DecodeDeal(Bytes(held.begin(), held.begin() + 13), 4)[2][1],
                  HoldingsOfDeal(deals[0])[9]);
        EXPECT_EQ(report, "Section A, board 1 : OK\r\nSection A, board 2 : OK\r\n");
    }
}

TEST_F(SendingTest, ReportLines) {
    table(1, 1, 1);
    AddDeal(db(), 1, 1, deals[0]);
    QStringList short12 = HoldingsOfDeal(deals[1]);
    // One card fewer makes the deal incomplete, so it must be reported and not sent.
    short12[0].chop(1);
    AddDeal(db(), 1, 3, short12);
    AddDeal(db(), 1, 5, deals[2]);
    AddDeal(db(), 1, 123, deals[3]);
    // Taken before the handler is replaced, so that boards without a staged reply still get the
    // normal treatment.
    const sim::BaseStation::Command standard = station().command(23);
    station().setCommand(23, [standard](sim::BaseStation& s, const Bytes& command) {
        // Reply 8 has a wording of its own in the report; reply 4 has none and is shown by its
        // number.
        if (command.at(2) == 5)
            return sim::Reply{8, {}};
        if (command.at(2) == 123)
            return sim::Reply{4, {}};
        return standard(s, command);
    });
    QString report;
    int group = 0;
    SendHandRecords(1, report, 0, group);
    // Each line ends with a line break, which leaves the empty last piece. Board numbers are
    // padded to two places, so 1 is followed by a space and 123 is not.
    EXPECT_EQ(report.split("\r\n"),
              QStringList({"Section A, board 1 : OK",
                           "Section A, board 3 : Failed. Hand record data not correct.",
                           "Section A, board 5 : Failed. Server already contains Tallymaker "
                           "scoring data.",
                           "Section A, board 123: Failed. Error number 4", ""}));
    for (const auto& command : dealCommands())
        EXPECT_NE(command[1], 3) << "the bad deal was sent";

    report.clear();
    // A section without deals gets one line for the section instead of lines for boards.
    SendHandRecords(2, report, 0, group);
    EXPECT_EQ(report, "Section B: Database doesn't contain hand records for this section.\r\n");
}

TEST_F(SendingTest, ByteProtocolGroupTimesFour) {
    useByteProtocol();
    table(1, 1, 3);
    AddDeal(db(), 1, 1, deals[0]);
    QString report;
    SendSectionHandRecords(1, report);
    ASSERT_EQ(dealCommands().size(), 1u);
    // Under this protocol group 3 travels as 3 × 4 = 12; the other tests see the group number
    // unchanged.
    EXPECT_EQ(dealCommands()[0][0], 12);
}

TEST_F(SendingTest, SectionLists) {
    table(1, 1, 1);
    table(2, 1, 2);
    table(2, 2, 3);
    AddDeal(db(), 1, 1, deals[0]);
    AddDeal(db(), 2, 1, deals[1]);
    SendHandRecordsForSections("1,2", false); // the last number without its comma ends too
    // Section 2 has tables in groups 2 and 3, so its one board is sent twice, once to each group.
    const std::vector<std::array<int, 3>> expected{{1, 1, 16}, {2, 1, 16}, {3, 1, 16}};
    EXPECT_EQ(dealCommands(), expected);
    try {
        SendHandRecordsForSections("79,", false);
        FAIL() << "no error";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), 9);
    }
}

TEST_F(SendingTest, RecoverySendsTrickTables) {
    table(1, 1, 1);
    AddDeal(db(), 1, 1, deals[0]);
    evaluate(1, 1, 10);
    // The installed object is global. Clearing it hands back the former one, which is put back
    // after the call so that later tests find it.
    RecoveryNeighbours* const before = RecoveryNeighbours::install(nullptr);
    InstallHandRecordServices();
    QString report;
    // Goes through the installed service instead of calling the sender directly, to prove that the
    // recovery route also adds the trick counts.
    RecoveryNeighbours::current().sendSectionHandRecords(db(), 1, report);
    RecoveryNeighbours::install(before);
    const std::vector<std::array<int, 3>> expected{{1, 1, 24}};
    EXPECT_EQ(dealCommands(), expected);
}

// The live intake's solver waits with the windows going on: a timer runs while the deal is
// solved, and a key typed meanwhile is neither taken inside the pass nor lost after it.
TEST_F(SendingTest, TheIntakesSolverLetsTheWindowRunButTakesNoInputWhileItSolves) {
    QLineEdit field;
    field.resize(200, 30);
    field.show();
    field.activateWindow();
    field.setFocus();
    // A widget has a window handle once its native window exists, so the field must be shown
    // first. The key event below is addressed to this window.
    QWindow* const window = field.windowHandle();
    ASSERT_NE(window, nullptr);

    // The solver: it yields once it has the key queued and a timer due, as a long solve does.
    struct YieldingEvaluator final : DealEvaluator {
        std::function<void()> yield;
        std::function<void()> whileSolving;
        int evaluated = 0;
        void setProgressHandler(std::function<void(int16_t)>) override {}
        // Keeps the handler the intake passes in, so the test can call it in the middle of a
        // solve.
        void setYieldHandler(std::function<void()> handler) override { yield = std::move(handler); }
        int32_t EvaluateHands(db::Database&, int16_t& boards, QString& time, int16_t,
                              int16_t) override {
            whileSolving();
            ++evaluated;
            boards = 1;
            time = QStringLiteral("00:00:00");
            return 0;
        }
    };
    // A plain observer: the intake owns the evaluator, so the pointer is good while the intake
    // lives. It is filled when the factory runs, at the latest in prepare().
    YieldingEvaluator* evaluator = nullptr;
    const std::unique_ptr<HandRecordServices> intake =
        MakeIntakeHandRecords([&evaluator](QString*) {
            auto made = std::make_unique<YieldingEvaluator>();
            evaluator = made.get();
            return std::unique_ptr<DealEvaluator>(std::move(made));
        });
    intake->prepare();
    ASSERT_NE(evaluator, nullptr);
    bool timerRan = false;
    evaluator->whileSolving = [&] {
        // A zero timer fires when events are next processed, so it shows that yielding really
        // turned the event loop.
        QTimer::singleShot(0, [&timerRan] { timerRan = true; });
        // Asynchronous delivery puts the key in a queue. Delivered directly, it would reach the
        // field before the yield under test.
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        evaluator->yield();
        EXPECT_TRUE(timerRan) << "the window froze while the deal was solved";
        EXPECT_EQ(field.text(), "") << "input was taken inside the pass";
    };
    intake->evaluate(SectionId(1), 1);
    EXPECT_EQ(evaluator->evaluated, 1);
    // Ordinary event processing must now deliver the key: input is held back during the solve, not
    // thrown away.
    QCoreApplication::processEvents();
    EXPECT_EQ(field.text(), "a");
}

} // namespace
} // namespace tmtest
