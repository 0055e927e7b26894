#include "session/intake/SessionStatus.h"

#include "platform/SettingsStore.h"
#include "session/ProvisioningFixture.h"
#include "support/ErrorNumber.h"

#include <gtest/gtest.h>
#include <optional>

using namespace tally;
using namespace tally::db;
using tmtest::SessionBuilder;

namespace {

class SessionStatus : public tmtest::Provisioning {
protected:
    // The session database as the open leaves it: with the property SessionStatus.
    Database& session(const SessionBuilder& builder) {
        Database& db = Provisioning::session(builder);
        AddDatabaseProperty(db, "SessionStatus", 3, 0);
        return db;
    }
    static void setProgramMode(int mode) {
        SettingsStore::save(kSettingsApp, "Settings", "Programmode", QString::number(mode));
    }
    static void setLogState(Database& db, int table, const QVariant& state, int computer = 1) {
        db.execute(R"(UPDATE "Tables" SET "LogOnOff"=?, "ComputerID"=? WHERE "Table"=?)",
                   {state, computer, table});
    }
    static void setStatus(Database& db, const QVariant& status) {
        db.setProperty("SessionStatus", status);
    }
    static int status(Database& db) { return db.property("SessionStatus")->value.toInt(); }
};

enum Tables { AllOn, AllOff, Mixed };

} // namespace

TEST_F(SessionStatus, FollowsTheLogStatesOfTheCountedTables) {
    // The new status by the old one and the tables' log states; 7 stands for any other value.
    const struct {
        int old;
        int allOn, allOff, mixed;
    } transitions[] = {{0, 2, 4, 1}, {1, 2, 0, 1}, {2, 2, 4, 3},
                       {3, 2, 4, 3}, {4, 2, 4, 3}, {7, 2, 4, 0}};
    for (const int mode : {0, 1}) {
        setProgramMode(mode);
        Database& db = session(SessionBuilder().mitchell(3).client("THIS").client("OTHER"));
        OpenSession.ThisClientID = 1;
        for (const auto& t : transitions) {
            for (const Tables tables : {AllOn, AllOff, Mixed}) {
                SCOPED_TRACE(QStringLiteral("mode %1, old status %2, tables %3")
                                 .arg(mode)
                                 .arg(t.old)
                                 .arg(tables)
                                 .toStdString());
                setLogState(db, 1, tables == AllOff ? 2 : 1);
                setLogState(db, 2, tables == AllOn ? 1 : 2);
                // In mode 1 another computer's table does not count; in mode 0 it would.
                setLogState(db, 3, mode == 1 ? 0 : (tables == AllOn ? 1 : 2), mode == 1 ? 2 : 1);
                setStatus(db, t.old);
                const int expected = tables == AllOn    ? t.allOn
                                     : tables == AllOff ? t.allOff
                                                        : t.mixed;
                bool finished = expected != 4; // always written
                UpdateSessionStatus(finished);
                EXPECT_EQ(status(db), expected);
                EXPECT_EQ(finished, expected == 4);
            }
        }
    }
}

TEST_F(SessionStatus, CountsEachComputerApartInModeZeroAndOnlyThisComputerInModeOne) {
    const QVariant empty(QMetaType::fromType<int>());
    const struct {
        const char* name;
        int mode;
        int computer1, computer2; // the computers serving tables 1 and 2
        QVariant state1, state2;
        int expected; // from status 2
    } cases[] = {
        {"mode 0, all on, two computers", 0, 1, 2, 1, 1, 3},
        {"mode 0, all on, one computer", 0, 1, 1, 1, 1, 2},
        {"an empty log state is not logged on", 0, 1, 1, empty, empty, 4},
        {"mode 1, the other computer's table is off", 1, 1, 2, 1, 2, 2},
        {"mode 1, no table of this computer", 1, 2, 2, 1, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setProgramMode(c.mode);
        Database& db = session(SessionBuilder().mitchell(2).client("THIS").client("OTHER"));
        OpenSession.ThisClientID = 1;
        setLogState(db, 1, c.state1, c.computer1);
        setLogState(db, 2, c.state2, c.computer2);
        setStatus(db, 2);
        bool finished = c.expected != 4;
        UpdateSessionStatus(finished);
        EXPECT_EQ(status(db), c.expected);
        EXPECT_EQ(finished, c.expected == 4);
    }
}

TEST_F(SessionStatus, AnUnreadableStatusCountsAsNotStartedAndAMissingOneIsAnError) {
    Database& db = session(SessionBuilder().mitchell(2));
    for (const QVariant& unreadable : {QVariant("two"), QVariant(), QVariant(100000)}) {
        setStatus(db, unreadable);
        bool finished = false;
        UpdateSessionStatus(finished); // tables all 0: one state, not logged on
        EXPECT_EQ(status(db), 4) << unreadable.toString().toStdString();
    }
    db.execute(R"(DELETE FROM "MSysDbProperties" WHERE "Name"='SessionStatus')");
    bool finished = false;
    EXPECT_EQ(tmtest::errorNumberOf([&] { UpdateSessionStatus(finished); }),
              ErrorNumber::ItemNotFound);
}

TEST_F(SessionStatus, AShutDownRequestIsConsumedOnce) {
    Database& db = session(SessionBuilder().mitchell(1).clientOptions().client("THIS"));
    OpenSession.ThisClientID = 1;
    db.execute(R"(UPDATE "Clients" SET "ShutDownTPCNow"=-1)");
    bool autoShutDown = true;
    bool now = false;
    GetShutDownRequest(autoShutDown, now);
    EXPECT_TRUE(now);
    EXPECT_FALSE(autoShutDown); // the setting's default
    EXPECT_EQ(db.lookup(R"(SELECT "ShutDownTPCNow" FROM "Clients")").toInt32(), 0);
    GetShutDownRequest(autoShutDown, now);
    EXPECT_FALSE(now);

    // A computer without its row, and a Clients table without the field, leave the caller's
    // value; the request waits for the computer it is meant for.
    db.execute(R"(UPDATE "Clients" SET "ShutDownTPCNow"=-1)");
    OpenSession.ThisClientID = 2;
    now = true;
    GetShutDownRequest(autoShutDown, now);
    EXPECT_TRUE(now);
    now = false;
    GetShutDownRequest(autoShutDown, now);
    EXPECT_FALSE(now);
    EXPECT_EQ(db.lookup(R"(SELECT "ShutDownTPCNow" FROM "Clients")").toInt32(), -1);
    session(SessionBuilder().mitchell(1).client("THIS"));
    now = true;
    GetShutDownRequest(autoShutDown, now);
    EXPECT_TRUE(now);
}

// The close request read while another program holds the session's write lock: obeyed at once,
// without a wait for the lock, with an error-log line, and remembered, so that the next start,
// the request still set, does not close again; it clears the request once it can. A request set
// after that is a new one.
TEST_F(SessionStatus, ACloseRequestThatCannotBeClearedIsObeyedOnce) {
    Database& db = session(SessionBuilder().mitchell(1).clientOptions().client("THIS"));
    OpenSession.ThisClientID = 1;
    const auto request = [&db] {
        return db.lookup(R"(SELECT "ShutDownTPCNow" FROM "Clients")").toInt32();
    };
    db.execute(R"(UPDATE "Clients" SET "ShutDownTPCNow"=-1)");
    std::optional<Database> other = Database::open(db.name());
    std::optional<Transaction> otherWrites;
    otherWrites.emplace(*other);
    bool autoShutDown = false;
    bool now = false;
    const qsizetype logged = errorLog().size();
    GetShutDownRequest(autoShutDown, now);
    EXPECT_TRUE(now);
    const QString lines = errorLog().mid(logged);
    EXPECT_EQ(lines.count("The close request of this computer in " + db.name() +
                          " could not be cleared"),
              1)
        << lines.toStdString();
    EXPECT_TRUE(lines.contains("3218")) << lines.toStdString();

    // The next start, under the lock still, and once it is gone: not obeyed again.
    GetShutDownRequest(autoShutDown, now);
    EXPECT_FALSE(now);
    EXPECT_EQ(request(), -1);
    otherWrites.reset();
    other.reset();
    now = true;
    GetShutDownRequest(autoShutDown, now);
    EXPECT_FALSE(now);
    EXPECT_EQ(request(), 0);

    db.execute(R"(UPDATE "Clients" SET "ShutDownTPCNow"=-1)");
    GetShutDownRequest(autoShutDown, now);
    EXPECT_TRUE(now);
    EXPECT_EQ(request(), 0);
    EXPECT_EQ(errorLog().mid(logged).count("could not be cleared"), 1);
}

// The remembered request is cleared by the scoring program itself, under its own lock, and set
// again later: the program saw it cleared, so the request set then is a new one and is obeyed,
// remembered again while it cannot be cleared.
TEST_F(SessionStatus, ARequestSetAfterTheRememberedOneWasClearedElsewhereIsObeyed) {
    Database& db = session(SessionBuilder().mitchell(1).clientOptions().client("THIS"));
    OpenSession.ThisClientID = 1;
    const auto request = [&db] {
        return db.lookup(R"(SELECT "ShutDownTPCNow" FROM "Clients")").toInt32();
    };
    db.execute(R"(UPDATE "Clients" SET "ShutDownTPCNow"=-1)");
    Database other = Database::open(db.name());
    std::optional<Transaction> otherWrites;
    otherWrites.emplace(other);
    bool autoShutDown = false;
    bool now = false;
    GetShutDownRequest(autoShutDown, now);
    ASSERT_TRUE(now); // obeyed and remembered: the other program's lock kept it set

    other.execute(R"(UPDATE "Clients" SET "ShutDownTPCNow"=0)");
    otherWrites->commit();
    otherWrites.reset();
    GetShutDownRequest(autoShutDown, now);
    EXPECT_FALSE(now);

    other.execute(R"(UPDATE "Clients" SET "ShutDownTPCNow"=-1)");
    otherWrites.emplace(other);
    GetShutDownRequest(autoShutDown, now);
    EXPECT_TRUE(now);
    EXPECT_EQ(errorLog().count("could not be cleared"), 2) << errorLog().toStdString();
    // That one is not obeyed twice either, and is cleared once the lock is gone.
    otherWrites.reset();
    GetShutDownRequest(autoShutDown, now);
    EXPECT_FALSE(now);
    EXPECT_EQ(request(), 0);
}

TEST_F(SessionStatus, TheDatabaseDecidesTheAutomaticShutDownWhereItHasTheField) {
    SettingsStore::save(kSettingsApp, "Settings", "ShutDown", "yes");
    const struct {
        const char* name;
        SessionBuilder builder;
        bool expected;
    } cases[] = {
        {"no Settings table", SessionBuilder().mitchell(1), true},
        {"field false", SessionBuilder().mitchell(1).settings(1, {{"AutoShutDownTPC", false}}),
         false},
        {"no field", SessionBuilder().mitchell(1).settingsWithout({"AutoShutDownTPC"}).settings(1),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session(c.builder);
        bool autoShutDown = !c.expected;
        bool now = false;
        GetShutDownRequest(autoShutDown, now);
        EXPECT_EQ(autoShutDown, c.expected);
    }
    // A Settings table without rows leaves the setting.
    Database& db = session(SessionBuilder().mitchell(1).settings(1, {{"AutoShutDownTPC", false}}));
    db.execute(R"(DELETE FROM "Settings")");
    bool autoShutDown = false;
    bool now = false;
    GetShutDownRequest(autoShutDown, now);
    EXPECT_TRUE(autoShutDown);
}
