#include "session/intake/DeadLetters.h"

#include "support/TestHarness.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tally;

namespace {

// The file's mode bits, as ls shows them.
unsigned modeOf(const QString& file) {
    struct stat status {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return 0;
    return status.st_mode & 0777;
}

DeadLetter letter(Bytes record, int16_t table) {
    DeadLetter letter;
    letter.SessionFile = "/data/club.tsd";
    letter.Protocol = WireProtocol::Packet;
    letter.Record = std::move(record);
    letter.Section = SectionCode(2);
    letter.Table = table;
    letter.Step = 4;
    letter.ErrorNumber = 3022;
    letter.ErrorDescription = "refused: O'Neill's \"row\"";
    return letter;
}

} // namespace

TEST(DeadLetters, ALetterSurvivesReopeningWithEveryByte) {
    const QString path = DeadLetterStore::defaultPath();
    EXPECT_TRUE(path.endsWith("/Tallymaker Control/DeadLetters.db")) << path.toStdString();
    std::vector<DeadLetter> added = {letter({0, 0x30, 1, 2, 0x87, 255, 12, 16, 0, 28, 16, 101}, 5),
                                     letter({}, 0)};
    {
        DeadLetterStore store = DeadLetterStore::open();
        for (DeadLetter& each : added) {
            each.ID = store.keep(each).id;
            tmtest::testClock().advanceMs(1000);
        }
    }
    DeadLetterStore store = DeadLetterStore::open();
    EXPECT_EQ(store.count(), 2);
    const std::vector<DeadLetter> kept = store.list();
    ASSERT_EQ(kept.size(), 2u);
    for (size_t i = 0; i < kept.size(); ++i) {
        DeadLetter expected = added[i];
        expected.Received = tmtest::testClock().now().addMSecs(qint64(i) * 1000 - 2000);
        EXPECT_EQ(kept[i], expected) << "letter " << i;
    }
    EXPECT_LT(kept[0].ID, kept[1].ID);
}

TEST(DeadLetters, TheFileIsTheOwnersAlone) {
    const QString path = DeadLetterStore::defaultPath();
    DeadLetterStore::open().keep(letter({1, 2, 3}, 1));
    for (const QString& file : {path, path + "-wal", path + "-shm"}) {
        if (QFileInfo::exists(file)) {
            EXPECT_EQ(modeOf(file), 0600u) << file.toStdString();
        }
    }

    // A file an earlier run left readable to others is narrowed at the open.
    ::chmod(QFile::encodeName(path).constData(), 0644);
    EXPECT_EQ(DeadLetterStore::open().count(), 1);
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST(DeadLetters, AnEmptyFileLeftByACreationCutShortIsMadeAnew) {
    const QString path = DeadLetterStore::defaultPath();
    tmtest::writeTextFile(path, {});
    DeadLetterStore store = DeadLetterStore::open();
    store.keep(letter({1, 2, 3}, 1));
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(modeOf(path), 0600u);
}

// A letter stands for its record until the base station is seen dropping that record: kept again
// for the same bytes of the same session (an attempt whose sync failed, or that an end cut off
// before the acknowledge), it is that letter; for another session, or once its record was
// acknowledged (a later record of the same bytes), it is a new one.
TEST(DeadLetters, ARecordKeptAgainBeforeItsAcknowledgeIsTheSameLetter) {
    DeadLetterStore store = DeadLetterStore::open();
    const DeadLetter first = letter({1, 2, 3}, 1);
    const DeadLetterStore::Kept kept = store.keep(first);
    EXPECT_FALSE(kept.foundAgain);
    EXPECT_FALSE(kept.unconfirmed);
    const DeadLetterStore::Kept again = DeadLetterStore::open().keep(first);
    EXPECT_TRUE(again.foundAgain);
    EXPECT_EQ(again.id, kept.id);
    DeadLetter elsewhere = first;
    elsewhere.SessionFile = "/data/other.tsd";
    EXPECT_FALSE(store.keep(elsewhere).foundAgain);
    store.acknowledged(kept.id);
    const DeadLetterStore::Kept later = store.keep(first);
    EXPECT_FALSE(later.foundAgain);
    EXPECT_GT(later.id, kept.id);
    EXPECT_EQ(store.count(), 3);
}
