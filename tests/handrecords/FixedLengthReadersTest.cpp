/*
 * Feeds byte-exact DUP, DGE and BRI files to their importers and compares the rows stored for
 * section 1. The fixture builds the records, 156 bytes for DUP and 128 for the other two, and the
 * tests then cut, extend or damage them. A leftover shorter than a record is reported after a
 * successful import, while a bad record undoes the whole file. The failure reaches the caller in
 * two ways: the DUP importer throws, the DGE and BRI importers show a message and return false.
 */
#include "handrecords/FixedLengthReaders.h"
#include "handrecords/ImportHelpers.h"

#include "ImportFixture.h"

namespace tmtest {
namespace {

using namespace tally;

class FixedLengthReaders : public ImportTest {
protected:
    QStringList hands(int deal) const { return HoldingsOfDeal(deals[deal]); }
    // Builds the same text as the fixture's stored(): board number, then sixteen holdings by seat
    // and suit, so the two can be compared directly.
    QString row(int board, int deal) const {
        return QString::number(board) + ": " + hands(deal).join('|');
    }
};

TEST_F(FixedLengthReaders, SharedHelpers) {
    EXPECT_EQ(CountHighCardPoints("AKQJ"), 10);
    // The letters A, H, V and B must total the same ten points as A, K, Q and J; lower-case
    // letters count nothing.
    EXPECT_EQ(CountHighCardPoints("AHVB"), 10);
    EXPECT_EQ(CountHighCardPoints("akqj"), 0);
    // The length is given because the literal contains a zero byte, which must survive. Byte 0x80
    // becomes the euro sign, as in Windows-1252 and unlike Latin-1.
    EXPECT_EQ(ByteArrayToString(QByteArray("AB\0C\x80", 5)),
              QString("AB") + QChar(0) + "C" + QChar(0x20AC));
    // An odd length leaves a shorter last piece, and empty input gives one empty string, not an
    // empty list.
    EXPECT_EQ(SplitString("0102030", 2), QStringList({"01", "02", "03", "0"}));
    EXPECT_EQ(SplitString("", 2), QStringList({""}));
}

// The first record's number seeds a counter and later numbers are ignored: records marked 5 and 9
// are stored as boards 5 and 6.
TEST_F(FixedLengthReaders, DupBoardsAndRecordCuts) {
    const QByteArray first = dupRecord(hands(0), "  5");
    const QByteArray second = dupRecord(hands(1), "  9");
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList rows;  // none: the file is refused
        const char* error; // what the refusal says, or the message after the import
    } const cases[] = {
        {"empty", {}, {}, "holds no deal"},
        {"shorter than a record", first.left(100), {}, "holds no deal"},
        {"counter seeded once", first + second, {row(5, 0), row(6, 1)}, ""},
        {"two records and a byte",
         first + second + "x",
         {row(5, 0), row(6, 1)},
         "deals.dup, section A: 2 deals stored, 1 byte left out.\r\nrecord 3: 1 byte at the end, "
         "fewer than a record's 156, not read."},
        // The blank number would make the first record board 0, which no table plays.
        {"blank number then 7",
         dupRecord(hands(0), "   ") + dupRecord(hands(1), "  7"),
         {},
         "Board number 0 is outside 1 to 32767"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share section 1, so rows left by an earlier case would spoil the comparison
        // and could bring up the overwrite question.
        db().execute(R"(DELETE FROM "HandRecord")");
        if (c.rows.isEmpty()) {
            try {
                ImportDUPFile(1, file("deals.dup", c.bytes));
                // Non-fatal, so the check below that no rows were stored still runs.
                ADD_FAILURE() << "not refused";
            } catch (const TmError& error) {
                EXPECT_TRUE(error.description().contains(c.error))
                    << error.description().toStdString();
            }
        } else {
            prompts().clear();
            // An answer is queued just for the cases that expect a message after the import.
            if (*c.error)
                prompts().answerMessage(PromptResult::Ok);
            EXPECT_TRUE(ImportDUPFile(1, file("deals.dup", c.bytes)));
            if (*c.error) {
                ASSERT_EQ(prompts().messages().size(), 1u);
                EXPECT_TRUE(prompts().messages()[0].text.endsWith(c.error))
                    << prompts().messages()[0].text.toStdString();
            }
        }
        // Also holds for refused files: their expected list is empty, so a refusal must leave no
        // deal behind.
        EXPECT_EQ(stored(1), c.rows);
    }
}

// Every whole record is stored whatever its unread fields hold; a short last piece is named
// after the import.
TEST_F(FixedLengthReaders, ZeroBytesInFillersAndAShortLastPiece) {
    const auto fiveRecords = [](const std::function<QByteArray(int deal)>& record) {
        QByteArray bytes;
        for (int deal = 0; deal < 5; ++deal)
            bytes += record(deal);
        return bytes;
    };
    // Works on its own copy and swaps bytes one for one, so the record length and the offsets
    // behind the filler stay as they were.
    const auto zeroFiller = [](QByteArray record, qsizetype from, qsizetype length) {
        return record.replace(from, length, QByteArray(length, '\0'));
    };
    QList<int> cards;
    for (int card = 1; card <= 39; ++card)
        cards.push_back(card);
    // The four hands take 4 × 17 = 68 bytes, so the filler runs from offset 68 to the end of the
    // 128.
    const QByteArray dge = fiveRecords([&](int deal) {
        return zeroFiller(dgeRecord(hands(deal)), 68, 60); // the whole filler
    });
    // Offset 10 lies in the 78 filler bytes ahead of the hands. The five records carry the same
    // number 1, and the counter still makes them boards 1 to 5.
    const QByteArray dup = fiveRecords([&](int deal) {
        const QByteArray record = dupRecord(hands(deal), "  1");
        return deal == 1 ? zeroFiller(record, 10, 1) : record; // one zero in record 2
    });
    // The 39 two-digit numbers fill the first 78 bytes, which leaves 50 bytes of filler.
    const QByteArray bri = fiveRecords([&](int) { return zeroFiller(briRecord(cards), 78, 50); });
    const QStringList fiveDeals{row(1, 0), row(2, 1), row(3, 2), row(4, 3), row(5, 4)};
    const QString all = "AKQJT98765432";
    // Cards 1 to 13 are North's spades, 14 to 26 East's hearts and 27 to 39 South's diamonds. West
    // is not in the record and gets the thirteen clubs left over.
    const QString briDeal =
        QStringList{all, "", "", "", "", all, "", "", "", "", all, "", "", "", "", all}.join('|');
    struct Case {
        const char* name;
        const char* file;
        // The three importers share this signature, which lets one loop run them.
        std::function<bool(int, const QString&)> read;
        QByteArray bytes;
        QStringList rows;
        QString notice; // none: no message
    } const cases[] = {
        {"DGE fillers of zeros, a DOS end-of-file byte", "deals.dge", ImportDGEFile, dge + "\x1A",
         fiveDeals,
         "deals.dge, section A: 5 deals stored, 1 byte left out.\r\nrecord 6: 1 byte at the end, "
         "fewer than a record's 128, not read."},
        {"DGE fillers of zeros", "deals.dge", ImportDGEFile, dge, fiveDeals, ""},
        {"DUP with a zero in record 2, a record cut off", "deals.dup", ImportDUPFile,
         dup + dupRecord(hands(5), "  1").left(100), fiveDeals,
         "deals.dup, section A: 5 deals stored, 100 bytes left out.\r\nrecord 6: 100 bytes at the "
         "end, fewer than a record's 156, not read."},
        {"DUP with a zero in record 2", "deals.dup", ImportDUPFile, dup, fiveDeals, ""},
        {"BRI fillers of zeros, a DOS end-of-file byte",
         "deals.bri",
         ImportBRIFile,
         bri + "\x1A",
         {"1: " + briDeal, "2: " + briDeal, "3: " + briDeal, "4: " + briDeal, "5: " + briDeal},
         "deals.bri, section A: 5 deals stored, 1 byte left out.\r\nrecord 6: 1 byte at the end, "
         "fewer than a record's 128, not read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().execute(R"(DELETE FROM "HandRecord")");
        // Messages of the previous case must go, since the count below is for one import.
        prompts().clear();
        if (!c.notice.isEmpty())
            prompts().answerMessage(PromptResult::Ok);
        EXPECT_TRUE(c.read(1, file(c.file, c.bytes)));
        EXPECT_EQ(stored(1), c.rows);
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(prompts().messages().empty());
        } else {
            ASSERT_EQ(prompts().messages().size(), 1u);
            EXPECT_TRUE(prompts().messages()[0].text.endsWith(c.notice))
                << prompts().messages()[0].text.toStdString();
        }
    }
}

// A void has no bytes of its own. North's hand here is the spade marker, thirteen cards and then
// three markers in a row, which must read as three empty holdings.
TEST_F(FixedLengthReaders, MarkerNextToMarkerIsAVoid) {
    const QStringList voids =
        HoldingsOfDeal("N:AKQJT98765432... .AKQJT98765432.. ..AKQJT98765432. ...AKQJT98765432");
    EXPECT_TRUE(ImportDGEFile(1, file("void.dge", dgeRecord(voids))));
    EXPECT_EQ(stored(1), QStringList{"1: " + voids.join('|')});
}

TEST_F(FixedLengthReaders, DgeFailureUndoesTheWholeFileAndKeepsEarlierDeals) {
    // Board 1 already has a deal and an evaluation row. This brings up the overwrite question and
    // gives the undo something to restore in both tables.
    AddDeal(db(), 1, 1, deals[5]);
    db().execute(
        R"(INSERT INTO "HandEvaluation" ("Section", "Board", "NorthSpades") VALUES (1, 1, 9))");
    const QStringList before = allRows();
    QByteArray broken = dgeRecord(hands(1));
    // The search starts at 17 × 3 = 51, past the hands of North, East and South at four markers
    // and thirteen cards each, so the first heart marker found is West's.
    broken[broken.indexOf('\x03', 17 * 3)] = 'x'; // West's heart marker
    prompts().answerMessage(PromptResult::Yes);   // overwrite
    prompts().answerMessage(PromptResult::Ok);
    // Record 1 is sound and the overwrite was agreed to, so the failure in record 2 has to undo
    // work on the old and the new deals alike.
    EXPECT_FALSE(ImportDGEFile(1, file("deals.dge", dgeRecord(hands(0)) + broken)));
    EXPECT_EQ(allRows(), before);
    const QString error = prompts().messages().back().text;
    EXPECT_TRUE(error.contains("deals.dge")) << error.toStdString();
    EXPECT_TRUE(error.contains("record 2")) << error.toStdString();
}

TEST_F(FixedLengthReaders, DupFailureRaisesAfterUndoing) {
    // The replacement for North's hand is again 17 bytes long, so the record keeps its 156 bytes
    // and fails on its cards, not on its length.
    QByteArray overlong = dupRecord(hands(0), "  1");
    // Without a spade marker North's spades run to the heart marker: 14 cards.
    overlong.replace(78, 17, QByteArray("AKQJT98765432x\x03\x04\x05"));
    const QStringList before = allRows();
    try {
        // The sound record comes first, which shows that its deal is undone too and that the error
        // counts records from 1.
        ImportDUPFile(1, file("bad.dup", dupRecord(hands(1), "  1") + overlong));
        FAIL() << "no error";
    } catch (const TmError& error) {
        EXPECT_TRUE(error.description().contains("bad.dup, record 2"))
            << error.description().toStdString();
    }
    EXPECT_EQ(allRows(), before);
}

TEST_F(FixedLengthReaders, BriCardNumbers) {
    QList<int> suits;
    for (int card = 1; card <= 39; ++card)
        suits.push_back(card);
    // North the diamonds (27-39), East the spades, South the hearts: West keeps the clubs.
    const QList<int> turned = suits.mid(26) + suits.mid(0, 26);
    EXPECT_TRUE(ImportBRIFile(1, file("deals.bri", briRecord(suits) + briRecord(turned))));
    const QString all = "AKQJT98765432";
    EXPECT_EQ(
        stored(1),
        QStringList(
            {"1: " + QStringList{all, "", "", "", "", all, "", "", "", "", all, "", "", "", "", all}
                         .join('|'),
             "2: " + QStringList{"", "", all, "", all, "", "", "", "", all, "", "", "", "", "", all}
                         .join('|')}));
}

TEST_F(FixedLengthReaders, BriBadCardNumberFails) {
    // Zero, blanks and letters stand for the ways a two-byte group can fail to be a card number.
    for (const QByteArray& group : {QByteArray("00"), QByteArray("  "), QByteArray("ab")}) {
        SCOPED_TRACE(group.toStdString());
        QByteArray record = briRecord(QList<int>(39, 1));
        // Offset 4 is the third number in the record, as the cards take two bytes each.
        record.replace(4, 2, group);
        prompts().answerMessage(PromptResult::Ok);
        EXPECT_FALSE(ImportBRIFile(1, file("bad.bri", record)));
        EXPECT_TRUE(stored(1).isEmpty());
    }
}

} // namespace
} // namespace tmtest
