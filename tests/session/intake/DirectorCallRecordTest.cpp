#include "session/intake/DirectorCallRecord.h"

#include "IntakeFixture.h"
#include "common/Settings.h"
#include "database/SessionHandle.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "session/SectionTable.h"
#include "session/intake/IntakeNeighbours.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

struct ListedCall {
    QString letter;
    int16_t table;
    int16_t round;
    QString time;
    bool operator==(const ListedCall&) const = default;
};

class RecordingCallList final : public DirectorCallList {
public:
    std::vector<ListedCall> rows; // top row first
    void addCallOnTop(const QString& letter, int16_t table, int16_t round,
                      const QString& time) override {
        rows.insert(rows.begin(), {letter, table, round, time});
    }
};

// The found flag plays the part of the transmitter. Pages stay in the queued list, as starting to
// send does nothing here.
class RecordingPagers final : public PagerMessages {
public:
    bool found = true;
    std::vector<std::pair<QString, QString>> queued;
    bool takesPages() const override { return found; }
    void enqueue(const QString& pager, const QString& message) override {
        queued.emplace_back(pager, message);
    }
    void startSending() override {}
};

// Table 5 of section A, or of section B, calling in round 3.
Bytes call(int sectionCode, uint8_t table = 5, uint8_t round = 3) {
    // The link byte is one less than the section code, so section A is sent as 0 and B as 1.
    return {table, 0x00, uint8_t(sectionCode - 1), round};
}

class DirectorCallRecord : public tmtest::Intake {
protected:
    void SetUp() override {
        openSession(SessionBuilder().mitchell(5).mitchell(3));
        // Section A gets two pagers and section B none, which gives the paging test both outcomes.
        tmtest::writeTextFile(GetTMProfileLocation() + "/MyPagers.csv",
                              "\"Pager\",\"Sections\"\r\n\"12\",\"A\"\r\n\"14\",\"A\"\r\n");
        tmtest::testClock().set(QDateTime(QDate(2024, 6, 1), QTime(14, 2, 11)));
    }
    void handleCall(const Bytes& bytes) {
        const RecordOutcome outcome = handle(HandleDirectorCallRecord, bytes, WireProtocol::Packet);
        // NotForStoring is not a failure, so the fixture has already run the follow-up actions
        // when this returns.
        EXPECT_EQ(outcome.disposition, RecordDisposition::NotForStoring);
    }
    static void setPaging(bool on) {
        SettingsStore::save(kSettingsApp, "Settings", "PagingSystem", on ? "yes" : "no");
    }

    // The sound the build put beside the program.
    const QString sound = JoinPath(ProgramFolder(), "Sounds/TDcall.wav");
    RecordingCallList calls;
    RecordingPagers pagers;
    // These are built from the two recorders above and must stay below them; members are destroyed
    // in reverse order, so the recorders outlive them.
    const DirectorCallList::ScopedInstall callsInstalled{calls};
    const PagerMessages::ScopedInstall pagersInstalled{pagers};
};

} // namespace

// The clock is moved between the calls, so each row has to carry the time of its own call. The log
// grows at its end while the list grows at its top.
TEST_F(DirectorCallRecord, IsLoggedSoundedAndListedNewestOnTop) {
    handleCall(call(1));
    tmtest::testClock().set(QDateTime(QDate(2024, 6, 1), QTime(14, 5, 0)));
    handleCall(call(2, 2, 4));
    EXPECT_TRUE(programLog().contains("A5, round3:  TD-call\r\n")) << programLog().toStdString();
    EXPECT_TRUE(programLog().endsWith("B2, round4:  TD-call\r\n"));
    EXPECT_EQ(sounds.played, QStringList({sound, sound}));
    EXPECT_EQ(calls.rows,
              (std::vector<ListedCall>{{"B", 2, 4, "14:05:00"}, {"A", 5, 3, "14:02:11"}}));
    // Nothing is stored and nothing queued without the pager system.
    EXPECT_TRUE(pagers.queued.empty());
    EXPECT_FALSE(pass.PagerMessagesQueued);
    EXPECT_EQ(errorLog(), QString());
}

// Covers three results in turn: pages to both pagers of section A, no pager for section B, and no
// transmitter. Paging problems go to the error log only and do not stop the call from being
// listed.
TEST_F(DirectorCallRecord, PagesEveryPagerOfTheSectionOrLogsWhyItCannot) {
    setPaging(true);
    handleCall(call(1));
    const QString message = "TD call at table: A 5 (14:02:11)";
    EXPECT_EQ(pagers.queued,
              (std::vector<std::pair<QString, QString>>{{"12", message}, {"14", message}}));
    EXPECT_TRUE(pass.PagerMessagesQueued);
    EXPECT_EQ(errorLog(), QString());

    pagers.queued.clear();
    handleCall(call(2));
    EXPECT_TRUE(pagers.queued.empty());
    EXPECT_TRUE(
        errorLog().endsWith("Calling pager error: No pager has been defined for section B\r\n"));
    EXPECT_EQ(errorLog().count("\r\n"), 1);

    pagers.found = false;
    handleCall(call(1));
    EXPECT_TRUE(pagers.queued.empty());
    EXPECT_TRUE(errorLog().endsWith("Calling pager error: USB transmitter not found\r\n"));
    // One more line, though section A has two pagers: a missing transmitter is reported once for
    // the call, not once for each pager.
    EXPECT_EQ(errorLog().count("\r\n"), 2);
    // Each call was listed all the same.
    EXPECT_EQ(calls.rows.size(), 3u);
}

TEST_F(DirectorCallRecord, GoesToTheAppOnlyFromAPublishedSection) {
    SettingsStore::save(kSettingsApp, "App", "AppPublication", "yes");
    const tmtest::ProvisioningServicesInstalled services;
    // Section B belongs to a session of its own that the app does not show.
    sqlite(R"(INSERT INTO "Session" ("ID", "GUID", "ShowInApp")
              SELECT 2, 'B' || "GUID", 0 FROM "Session" WHERE "ID"=1;
              UPDATE "Section" SET "Session"=2 WHERE "ID"=2;
              UPDATE "Session" SET "ShowInApp"=-1 WHERE "ID"=1)");
    // The sections were loaded when the session was opened, before section B was moved to the
    // second session.
    LoadSectionTable();
    // The unpublished section has to call first: the pass state is kept between records, so an
    // AppUploadDue set by section A would hide a wrong one from B.
    handleCall(call(2));
    EXPECT_FALSE(pass.AppUploadDue);
    // Table 4 and round 6 differ, so swapping them in the app's item, where the round comes before
    // the table, would be noticed.
    handleCall(call(1, 4, 6));
    EXPECT_TRUE(pass.AppUploadDue);
    ASSERT_EQ(pass.AppItems.PassDirectorCalls.size(), 1);
    EXPECT_EQ(pass.AppItems.PassDirectorCalls[0].values(),
              QStringList({"1", "6", "4", "14:02:11"})); // section, round, table, time
}

TEST_F(DirectorCallRecord, FromAnUnknownSectionFailsAndAnnouncesNothing) {
    // Section code 9 is sent as link byte 8, while the session has only two sections. The record
    // goes to handle directly because handleCall expects NotForStoring.
    const RecordOutcome outcome = handle(HandleDirectorCallRecord, call(9), WireProtocol::Packet);
    EXPECT_EQ(outcome.disposition, RecordDisposition::Failed);
    EXPECT_EQ(outcome.step, kDirectorCallStep);
    EXPECT_TRUE(calls.rows.empty());
    EXPECT_TRUE(sounds.played.isEmpty());
}
