#include "session/EffectiveSettings.h"
#include "ProvisioningFixture.h"
#include "common/FileHelpers.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/SoundPlayer.h"
#include "platform/db/DaoError.h"
#include "support/ErrorNumber.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::db;
using tmtest::SessionBuilder;

namespace {

class EffectiveSettings : public tmtest::Provisioning {
protected:
    static void setProgram(const char* key, const QString& value) {
        SettingsStore::save(kSettingsApp, "Settings", key, value);
    }
};

} // namespace

TEST_F(EffectiveSettings, NumberEntryEachRoundFollowsTheSectionsRowOfTheDatabase) {
    setProgram("MemberNumberEachRound", "yes");
    session(SessionBuilder()
                .mitchell(2)
                .settings(1, {{"TM2NumberEntryEachRound", false}})
                .settings(2, {{"TM2NumberEntryEachRound", true}}));
    const struct {
        int section;
        bool eachRound;
    } sections[] = {{1, false}, {2, true}, {3, false}}; // section 3 has no row: the first row's
    for (const auto& s : sections)
        EXPECT_EQ(GetEffectiveNumberEntryEachRound(SectionId(int16_t(s.section))), s.eachRound)
            << "section " << s.section;

    // A single row applies to every section.
    session(SessionBuilder().mitchell(2).settings(5, {{"TM2NumberEntryEachRound", false}}));
    EXPECT_FALSE(GetEffectiveNumberEntryEachRound(SectionId(1)));

    // This computer's options win when it overrides the database and does not follow it.
    setProgram("OverrideDbSettings", "yes");
    EXPECT_TRUE(GetEffectiveNumberEntryEachRound(SectionId(1)));
    OpenSession.UseSessionSettings = true;
    EXPECT_FALSE(GetEffectiveNumberEntryEachRound(SectionId(1)));

    // Until the open has finished the database is not asked.
    OpenSession.SessionOpen = false;
    EXPECT_TRUE(GetEffectiveNumberEntryEachRound(SectionId(1)));
}

TEST_F(EffectiveSettings, ShowPlayerNamesFollowsTheFirstRowOfTheDatabase) {
    setProgram("ShowPlayerNames", "1");
    EXPECT_EQ(GetEffectiveShowPlayerNames(), 1); // no session database

    Database& db = session(SessionBuilder()
                               .mitchell(2)
                               .settings(2, {{"TM2ShowPlayerNames", 2}})
                               .settings(1, {{"TM2ShowPlayerNames", 0}}));
    OpenSession.SessionOpen = false; // read whether or not the open has finished
    EXPECT_EQ(GetEffectiveShowPlayerNames(), 2);
    setProgram("OverrideDbSettings", "yes");
    EXPECT_EQ(GetEffectiveShowPlayerNames(), 1);

    setProgram("OverrideDbSettings", "no");
    db.execute(R"(UPDATE "Settings" SET "TM2ShowPlayerNames"=NULL)");
    EXPECT_EQ(tmtest::errorNumberOf([] { GetEffectiveShowPlayerNames(); }),
              ErrorNumber::InvalidUseOfNull);
}

TEST_F(EffectiveSettings, MovementFlagsAreSetOnlyByTrueInTheFirstSession) {
    const struct {
        const char* name;
        QVariant value; // invalid: the field is missing
        FieldType type;
        bool set;
    } cases[] = {
        {"missing field", {}, FieldType::Boolean, false},
        {"true", true, FieldType::Boolean, true},
        {"false", false, FieldType::Boolean, false},
        {"1 in a number field", 1, FieldType::Integer, false},
        {"-1 in a number field", -1, FieldType::Integer, true},
        {"empty", QVariant(QMetaType::fromType<int>()), FieldType::Integer, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Database& db = session(SessionBuilder().mitchell(1));
        if (c.value.isValid()) {
            setSessionField(db, "PairsMoveAcrossField", c.value, c.type);
            setSessionField(db, "EWReturnHome", c.value, c.type);
        }
        EXPECT_EQ(GetPairsMoveAcrossField(), c.set);
        EXPECT_EQ(GetEWReturnHome(), c.set);
    }

    // A later session does not count, and no session at all is false.
    Database& db = session(SessionBuilder().mitchell(1));
    setSessionField(db, "EWReturnHome", false);
    db.execute(R"(INSERT INTO "Session" ("ID", "EWReturnHome") VALUES (2, -1))");
    EXPECT_FALSE(GetEWReturnHome());
    db.execute(R"(DELETE FROM "Session")");
    EXPECT_FALSE(GetEWReturnHome());

    db.deleteTable("Session");
    EXPECT_EQ(tmtest::errorNumberOf([] { GetPairsMoveAcrossField(); }), ErrorNumber::ItemNotFound);
}

TEST_F(EffectiveSettings, TheDirectorCallSoundIsPlayedFromTheProgramsSoundsFolder) {
    struct RecordingPlayer final : SoundPlayer {
        QStringList played;
        void play(const QString& path) override { played.append(path); }
    } player;
    SoundPlayer::install(&player);
    const QString sound = JoinPath(ProgramFolder(), "Sounds/TDcall.wav");

    PlayTDCallSound();
    EXPECT_TRUE(player.played.isEmpty());
    EXPECT_TRUE(errorLog().contains("PlayWaveSound error;  File not found: " + sound + "\r\n"));

    const QString folder = GetParentFolder(sound);
    const bool madeFolder = QDir().mkpath(folder) && QDir(folder).isEmpty();
    tmtest::writeTextFile(sound, "RIFF");
    PlayTDCallSound();
    QFile::remove(sound);
    if (madeFolder)
        QDir().rmdir(folder);
    SoundPlayer::install(nullptr);
    EXPECT_EQ(player.played, QStringList{sound});
}
