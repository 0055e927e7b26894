/*
 * Checks which source decides a setting: the options saved for this computer or the rows of the
 * open session's database. Tests of the fixture write options with setProgram, build a database
 * with SessionBuilder, then ask the getters, which also look at flags in the global OpenSession,
 * so the order of those steps decides the answer. The sound tests need no session except for the
 * one that records what is played: they read the shipped file through readWave, check its format
 * and loudness, and hand it to the system's player.
 */
#include "session/EffectiveSettings.h"
#include "ProvisioningFixture.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/SoundPlayer.h"
#include "platform/db/DaoError.h"
#include "support/ErrorNumber.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using namespace tally;
using namespace tally::db;
using tmtest::SessionBuilder;

namespace {

class EffectiveSettings : public tmtest::Provisioning {
protected:
    // Values are stored as text under one group, and a later call for the same key replaces the
    // earlier one, which lets a test switch an option on and off midway.
    static void setProgram(const char* key, const QString& value) {
        SettingsStore::save(kSettingsApp, "Settings", key, value);
    }
};

// The parts of a RIFF WAVE file that decide whether a player takes it; `problem` says what is
// wrong when the file is no wave a player could read.
struct Wave {
    // Empty means the file was read through to its data chunk; the other fields are to be relied
    // on only then.
    QString problem;
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    int byteRate = 0;
    int blockAlign = 0;
    int bitsPerSample = 0;
    // Decoded two bytes at a time whatever bitsPerSample says, so the values have a meaning only
    // for 16-bit sound.
    std::vector<int16_t> samples;
};

// The director-call sound the program ships, as the build put it beside the program.
QString shippedSound() {
    return JoinPath(ProgramFolder(), "Sounds/TDcall.wav");
}

// Walks the chunks from byte 12 and stops at the first data chunk, so whatever follows it is not
// looked at. Each failure returns early with `problem` set and the fields read so far.
Wave readWave(const QByteArray& bytes) {
    Wave wave;
    // Neither reader checks bounds: the caller must know that the bytes at `at` exist. Reading
    // through qFromLittleEndian works at unaligned offsets and gives the same value on a
    // big-endian host.
    const auto u16 = [&](qsizetype at) {
        return qFromLittleEndian<quint16>(bytes.constData() + at);
    };
    const auto u32 = [&](qsizetype at) {
        return qFromLittleEndian<quint32>(bytes.constData() + at);
    };
    // The length test comes first because u32(4) below needs these twelve bytes.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        wave.problem = "no RIFF WAVE header";
        return wave;
    }
    // The RIFF size leaves out its own eight leading bytes: a file of 144 bytes must say 136.
    if (u32(4) != quint32(bytes.size() - 8)) {
        wave.problem = QString("RIFF size %1 for a file of %2 bytes").arg(u32(4)).arg(bytes.size());
        return wave;
    }
    bool haveFormat = false;
    // A chunk needs eight bytes for its id and size; fewer left over at the end finish the walk.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = u32(at + 4);
        const qsizetype body = at + 8;
        // Tested before the body is touched, since the reads below trust the chunk's declared
        // size.
        if (body + qsizetype(size) > bytes.size()) {
            wave.problem = "chunk \"" + QString::fromLatin1(id) + "\" runs past the end";
            return wave;
        }
        // The fields read here reach to byte 15 of the body. A shorter format chunk is skipped, so
        // the data chunk after it is reported as coming before the format.
        if (id == "fmt " && size >= 16) {
            haveFormat = true;
            wave.format = u16(body);
            wave.channels = u16(body + 2);
            wave.sampleRate = int(u32(body + 4));
            wave.byteRate = int(u32(body + 8));
            wave.blockAlign = u16(body + 12);
            wave.bitsPerSample = u16(body + 14);
        } else if (id == "data") {
            if (!haveFormat) {
                wave.problem = "data before the format chunk";
                return wave;
            }
            // An odd last byte is dropped: with size 5, i takes 0 and 2 and two samples result.
            for (qsizetype i = 0; i + 1 < qsizetype(size); i += 2)
                wave.samples.push_back(qint16(u16(body + i)));
            return wave;
        }
        // Chunks start at even offsets, and the padding byte is not part of the size: a body of 5
        // bytes moves on by 6.
        at = body + size + (size & 1);
    }
    wave.problem = "no data chunk";
    return wave;
}

} // namespace

TEST_F(EffectiveSettings, NumberEntryEachRoundFollowsTheSectionsRowOfTheDatabase) {
    // The option says yes while the first row says no, so the false expected for sections 1 and 3
    // can only come from the database.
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
    // The override stays on; following the session's settings outranks it, and the row's false is
    // back.
    OpenSession.UseSessionSettings = true;
    EXPECT_FALSE(GetEffectiveNumberEntryEachRound(SectionId(1)));

    // Until the open has finished the database is not asked.
    OpenSession.SessionOpen = false;
    EXPECT_TRUE(GetEffectiveNumberEntryEachRound(SectionId(1)));
}

TEST_F(EffectiveSettings, ShowPlayerNamesFollowsTheFirstRowOfTheDatabase) {
    setProgram("ShowPlayerNames", "1");
    EXPECT_EQ(GetEffectiveShowPlayerNames(), 1); // no session database

    // The row for section 2 is added first and holds 2, section 1 holds 0 and the program 1, so
    // the result names its source: first means first in the table, not lowest section.
    Database& db = session(SessionBuilder()
                               .mitchell(2)
                               .settings(2, {{"TM2ShowPlayerNames", 2}})
                               .settings(1, {{"TM2ShowPlayerNames", 0}}));
    OpenSession.SessionOpen = false; // read whether or not the open has finished
    EXPECT_EQ(GetEffectiveShowPlayerNames(), 2);
    setProgram("OverrideDbSettings", "yes");
    EXPECT_EQ(GetEffectiveShowPlayerNames(), 1);

    // With the override still on, the program's 1 would be returned and the Null never met.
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
        // An invalid QVariant leaves the field out altogether, whereas the "empty" case is a valid
        // QVariant holding null, so there the field exists without a value.
        if (c.value.isValid()) {
            setSessionField(db, "PairsMoveAcrossField", c.value, c.type);
            setSessionField(db, "EWReturnHome", c.value, c.type);
        }
        EXPECT_EQ(GetPairsMoveAcrossField(), c.set);
        EXPECT_EQ(GetEWReturnHome(), c.set);
    }

    // A later session does not count, and no session at all is false.
    Database& db = session(SessionBuilder().mitchell(1));
    // The first session says false outright, so a true could only have come from session 2.
    setSessionField(db, "EWReturnHome", false);
    db.execute(R"(INSERT INTO "Session" ("ID", "EWReturnHome") VALUES (2, -1))");
    EXPECT_FALSE(GetEWReturnHome());
    db.execute(R"(DELETE FROM "Session")");
    EXPECT_FALSE(GetEWReturnHome());

    // A missing table is an error, unlike a missing field or an empty table, which both count as
    // false.
    db.deleteTable("Session");
    EXPECT_EQ(tmtest::errorNumberOf([] { GetPairsMoveAcrossField(); }), ErrorNumber::ItemNotFound);
}

TEST_F(EffectiveSettings, TheDirectorCallSoundIsPlayedFromTheProgramsSoundsFolder) {
    struct RecordingPlayer final : SoundPlayer {
        QStringList played;
        void play(const QString& path) override { played.append(path); }
    } player;
    // Declared after the player and therefore destroyed before it, so the installation ends while
    // the player still exists.
    const SoundPlayer::ScopedInstall installed(player);

    // The build puts the shipped sound beside the program, as an installation does.
    PlayTDCallSound();
    EXPECT_EQ(player.played, QStringList{shippedSound()});
    EXPECT_EQ(errorLog(), QString());
}

TEST(ShippedSound, IsTheCommittedFileAsAShortAudible16BitMonoPcmWave) {
    QFile file(shippedSound());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << shippedSound().toStdString();
    const QByteArray bytes = file.readAll();
    QFile source(tmtest::sourceDir() + "/resources/Sounds/TDcall.wav");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(bytes, source.readAll()) << "the build's copy differs from the committed file";

    const Wave wave = readWave(bytes);
    // Stops here on a bad file, because the fields would still hold zeros and the checks below
    // would only add noise.
    ASSERT_TRUE(wave.problem.isEmpty()) << wave.problem.toStdString();
    EXPECT_EQ(wave.format, 1); // PCM
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.bitsPerSample, 16);
    const int commonRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    EXPECT_NE(std::find(std::begin(commonRates), std::end(commonRates), wave.sampleRate),
              std::end(commonRates))
        << wave.sampleRate;
    // One channel of two bytes a sample: 22050 samples a second make 44100 bytes.
    EXPECT_EQ(wave.byteRate, wave.sampleRate * 2);
    EXPECT_EQ(wave.blockAlign, 2);

    // With one channel, the number of samples is also the number of frames; for stereo this would
    // give twice the duration.
    const double seconds = double(wave.samples.size()) / wave.sampleRate;
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 1.0);
    int peak = 0;
    // Widened to int before abs, as 32768, the magnitude of the lowest sample, does not fit in 16
    // bits.
    for (const int16_t sample : wave.samples)
        peak = std::max(peak, std::abs(int(sample)));
    // 32767 / 8 is 4095 in whole numbers, so the loudest sample must reach at least 4096.
    EXPECT_GT(peak, 32767 / 8) << "too quiet to be heard";
    EXPECT_LT(peak, 32767) << "clipped";
    // It starts and ends at rest: no click.
    ASSERT_FALSE(wave.samples.empty());
    // front() and back() are undefined on an empty vector, hence the assertion before them.
    EXPECT_LT(std::abs(int(wave.samples.front())), 64);
    EXPECT_LT(std::abs(int(wave.samples.back())), 64);
}

TEST(ShippedSound, TheSystemsPlayerTakesItAsA16BitMonoWave) {
    const QString aplay = QStandardPaths::findExecutable("aplay");
    if (aplay.isEmpty())
        GTEST_SKIP() << "aplay (alsa-utils, installed by scripts/setup) is missing";
    // The null device plays without sound hardware; aplay names the format it found.
    QProcess player;
    player.start(aplay, {"-D", "null", shippedSound()});
    // False after 30 seconds without an end, and also when the program could not be started.
    ASSERT_TRUE(player.waitForFinished(30000));
    // aplay describes the file it plays on standard error, not on standard output.
    const QString said = QString::fromLocal8Bit(player.readAllStandardError());
    EXPECT_EQ(player.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("Playing WAVE")) << said.toStdString();
    EXPECT_TRUE(said.contains("Signed 16 bit Little Endian")) << said.toStdString();
    EXPECT_TRUE(said.contains("Mono")) << said.toStdString();
}
