/*
 * Feeds damaged and undealable hand record files to the DUP, DGE, BRI, CSV and PBN readers and
 * checks what is left in the database and what the user is told. The fixture first gives section 1
 * one known deal with its analysis; a prompt service that decides without a user is installed for
 * each import, and after a refusal the rows are compared with a snapshot taken just before. One
 * part mutates valid files with a seeded generator, another runs a table of hand-made files with
 * their expected messages, and the last tests cover partly stored PBN files and byte-order marks.
 */
#include "handrecords/CsvReader.h"
#include "handrecords/FixedLengthReaders.h"
#include "handrecords/PbnReader.h"

#include "ImportFixture.h"

#include <QStringDecoder>
#include <algorithm>
#include <functional>
#include <random>

namespace tmtest {
namespace {

using namespace tally;

// Overwrites, stops a CSV file at its first bad line, and acknowledges every error box.
class DecidingPrompts final : public PromptService {
public:
    // Counts only boxes that merely inform; a question answered No adds to texts but not here, so
    // stopping a CSV file does not use up the single error that mutate() allows.
    int errorBoxes = 0;
    QStringList texts; // every box but the overwrite question
    PromptResult message(const MessageRequest& request) override {
        // The overwrite question has to be tested first and left out of texts: the section already
        // holds a deal, and a test that expects an empty list or one message would otherwise count
        // the question too.
        if (request.buttons == PromptButtons::YesNo && request.text.contains("Overwrite"))
            return PromptResult::Yes;
        texts << request.text;
        if (request.buttons == PromptButtons::YesNo)
            return PromptResult::No;
        ++errorBoxes;
        return PromptResult::Ok;
    }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
    QString openFile(const FileRequest&) override { return {}; }
    QString saveFile(const FileRequest&) override { return {}; }
};

class DamagedFiles : public ImportTest {
protected:
    using Reader = std::function<bool(int, const QString&)>;

    // Seeded mutations of a valid file: each run stores the file whole, or shows its errors
    // and leaves both tables exactly as they were (PBN: leaves out damaged games only).
    void mutate(const char* name, const QByteArray& valid, const Reader& read,
                bool wholeOrNothing) {
        // The generator is created anew with the same seed in each call, so a failing run can be
        // repeated for that file regardless of which files were mutated before it.
        std::mt19937 random(27);
        for (int run = 0; run < 60; ++run) {
            QByteArray bytes = valid;
            // Yields 0 to size - 1, so bytes must not be empty here: a remainder by zero would be
            // undefined.
            const auto at = [&] { return int(random() % uint32_t(bytes.size())); };
            switch (run % 5) {
            case 0:
                bytes.truncate(at());
                break;
            case 1:
                for (int flip = 0; flip < 4; ++flip)
                    bytes[at()] = char(random() % 256);
                break;
            case 2:
                bytes[at()] = '\0';
                break;
            case 3:
                bytes.insert(at(), QByteArray(20, 'K'));
                break;
            case 4:
                bytes.replace(at(), 3, "99999999");
                break;
            }
            SCOPED_TRACE(std::string(name) + " run " + std::to_string(run));
            const QStringList before = allRows();
            DecidingPrompts decide;
            const PromptService::ScopedInstall installed(decide);
            bool stored = false;
            try {
                stored = read(1, file(name, bytes));
            } catch (const TmError&) {
                ++decide.errorBoxes; // the DUP reader hands its error to the dialog
            }
            // A refused file must leave the snapshot unchanged and raise no more than one error.
            // With wholeOrNothing false nothing is compared, and the run only has to end in a
            // return value or a TmError.
            if (wholeOrNothing && !stored) {
                EXPECT_EQ(allRows(), before);
                EXPECT_LE(decide.errorBoxes, 1);
            }
            if (stored)
                earlierDeals();
        }
    }
    // The section's deal and analysis before each run.
    void earlierDeals() {
        // Both tables are emptied in full, not just section 1. deals[9] is not among the deals 0
        // to 2 that the mutated files are built from, so rows taken from a file can be told from
        // these.
        db().execute(R"(DELETE FROM "HandRecord")");
        db().execute(R"(DELETE FROM "HandEvaluation")");
        AddDeal(db(), 1, 1, deals[9]);
        db().execute(R"(INSERT INTO "HandEvaluation" ("Section", "Board") VALUES (1, 1))");
    }
    void SetUp() override {
        ImportTest::SetUp();
        earlierDeals();
    }
};

TEST_F(DamagedFiles, FixedLengthReaders) {
    QByteArray dup, dge, bri;
    QList<int> cards;
    // A BRI record lists 39 cards for North, East and South in turn, 13 each; the 13 left out are
    // West's. In this order North gets 1 to 13 and West 40 to 52.
    for (int card = 1; card <= 39; ++card)
        cards.push_back(card);
    for (int deal = 0; deal < 3; ++deal) {
        dup += dupRecord(HoldingsOfDeal(deals[deal]), "  1");
        dge += dgeRecord(HoldingsOfDeal(deals[deal]));
        bri += briRecord(cards);
    }
    mutate("deals.dup", dup, ImportDUPFile, true);
    mutate("deals.dge", dge, ImportDGEFile, true);
    mutate("deals.bri", bri, ImportBRIFile, true);
}

TEST_F(DamagedFiles, TextReaders) {
    QByteArray csv, pbn;
    for (int deal = 0; deal < 3; ++deal) {
        csv += (HoldingsOfDeal(deals[deal]).join(',') + "," + QString::number(deal + 1) + ",x\r\n")
                   .toLatin1();
        pbn += "[Board \"" + QByteArray::number(deal + 1) + "\"]\r\n[Deal \"" +
               deals[deal].toLatin1() + "\"]\r\n\r\n";
    }
    mutate("deals.csv", csv, ImportCSVFile, true);
    mutate("deals.pbn", pbn, ImportPBNFile, false);
}

// Deals that cannot be dealt, "N:..." texts: every hand holds one whole suit, then a card is
// moved, doubled or misspelt.
const QString kSuitEach = "N:AKQJT98765432... .AKQJT98765432.. ..AKQJT98765432. ...AKQJT98765432";
// North lacks the two of spades and East holds it beside 13 hearts, so all 52 cards are there once
// and only the count of each hand is wrong.
const QString kTwelveAndFourteen =
    "N:AKQJT9876543... 2.AKQJT98765432.. ..AKQJT98765432. ...AKQJT98765432";
// Every hand counts 13 cards here: East has the ace of spades in place of the two of hearts. Only
// a check for repeated cards can refuse it.
const QString kAceTwice = "N:AKQJT98765432... A.AKQJT9876543.. ..AKQJT98765432. ...AKQJT98765432";
const QString kUnknownRank =
    "N:AKQJT98765432... .AKQJT987654X2.. ..AKQJT98765432. ...AKQJT98765432";

// Every refused file leaves the section's deals and analyses as they were, and says why in one
// message naming the board and the record or line where there is one.
TEST_F(DamagedFiles, RefusedFilesLeaveTheSectionAsItWas) {
    QByteArray pbn, random;
    for (int board = 1; board <= 3; ++board)
        pbn += pbnGame(board, deals[board]);
    std::mt19937 generator(44);
    for (int i = 0; i < 4000; ++i)
        random += char(generator() % 256);
    QByteArray lfCr = pbn;
    lfCr.replace("\r\n", "\n\r");
    QByteArray manyHighBoards;
    for (int game = 0; game < 200; ++game)
        manyHighBoards += pbnGame(40000 + game, deals[game % 10]);
    QList<int> suitEach, twice, fiftyThree;
    for (int card = 1; card <= 39; ++card)
        suitEach << card;
    twice = suitEach;
    // Position 13 is the first of East's 13, and 5 already stands at position 4 among North's. The
    // later entry wins, leaving North 12; card 14, which this overwrites, is then listed by nobody
    // and falls to West.
    twice[13] = 5; // East's first card is North's ten of spades: North 12 cards, West 14
    fiftyThree = suitEach;
    fiftyThree[0] = 53; // names no card: West keeps the ace of spades and holds 14
    const auto repeated = [](const QByteArray& record, int times) {
        return record.repeated(times);
    };
    // The stated return type matters: the encoder call gives a lazy object that refers to the
    // temporary encoder and string, and it must be turned into bytes before both are gone.
    const auto utf16 = [](const QByteArray& text) -> QByteArray {
        return QStringEncoder(QStringEncoder::Utf16LE,
                              QStringEncoder::Flag::WriteBom)(QString::fromLatin1(text));
    };
    const auto dge = [](const QString& deal) { return dgeRecord(HoldingsOfDeal(deal)); };
    const auto dup = [](const QString& deal, const QByteArray& number) {
        return dupRecord(HoldingsOfDeal(deal), number);
    };

    // One refused file per entry. In the three "long" files the last record is the first bad one.
    // BRI and DGE boards are numbered by position, so 32768 copies reach board 32768. DUP counts
    // on from the number in the record: 999 in the first and 31769 records after it give 999 +
    // 31769 = 32768 at record 31770.
    struct Case {
        const char* name;
        const char* file;
        // The entry short.csv is spelled out by hand: North's spades lack the two, five commas
        // close holdings 0 to 4, and mid(5) continues with East's hearts, so 12 + 39 = 51 cards.
        QByteArray bytes;
        Reader read;
        // Fragments that must all occur in the recorded text, in any order. A second fragment that
        // starts with "Continue" has a further meaning: it makes the test expect two messages in
        // place of one, so it has to stay in second place.
        QStringList says;
    } const cases[] = {
        {"PBN of random bytes", "random.pbn", random, ImportPBNFile, {"NUL bytes"}},
        {"PBN in UTF-16", "utf16.pbn", utf16(pbn), ImportPBNFile, {"NUL bytes", "UTF-16"}},
        {"CSV in UTF-16",
         "utf16.csv",
         utf16(csvLine(deals[1], 7)),
         ImportCSVFile,
         {"NUL bytes", "UTF-16", "utf16.csv"}},
        {"PBN with LF CR line ends", "lfcr.pbn", lfCr, ImportPBNFile, {"holds no deal"}},
        {"empty PBN", "empty.pbn", {}, ImportPBNFile, {"holds no deal"}},
        {"PBN of boards above 32767",
         "high.pbn",
         manyHighBoards,
         ImportPBNFile,
         {"Board number 40000 is outside 1 to 32767", "high.pbn, line 1"}},
        {"PBN of board 0",
         "zero.pbn",
         pbnGame(0, deals[1]),
         ImportPBNFile,
         {"Board number 0 is outside"}},
        {"CSV board above 32767",
         "high.csv",
         csvLine(deals[1], 40000),
         ImportCSVFile,
         {"Board number 40000 is outside", "high.csv, line 1"}},
        {"CSV hands of 12 and 14",
         "split.csv",
         csvLine(kTwelveAndFourteen, 7),
         ImportCSVFile,
         {"Board 7 contains incorrect data. North holds 12 cards. East holds 14 cards.",
          "Continue processing the file?"}},
        {"DGE hands of 12 and 14",
         "split.dge",
         dge(kSuitEach) + dge(kTwelveAndFourteen),
         ImportDGEFile,
         {"Board 2 contains incorrect data. East holds 14 cards. North holds a character "
          "that cannot be shown (code 6), which is no card.",
          "record 2"}},
        {"DUP hands of 12 and 14",
         "split.dup",
         dup(kTwelveAndFourteen, "  3"),
         ImportDUPFile,
         {"Board 3 contains incorrect data. East holds 14 cards. North holds a character "
          "that cannot be shown (code 6), which is no card.",
          "record 1"}},
        {"BRI card listed twice",
         "twice.bri",
         briRecord(suitEach) + briRecord(twice),
         ImportBRIFile,
         {"Board 2 contains incorrect data. North holds 12 cards.", "record 2"}},
        {"BRI card 53",
         "card53.bri",
         briRecord(fiftyThree),
         ImportBRIFile,
         {"Board 1 contains incorrect data. North holds 12 cards.", "record 1"}},
        {"BRI board 32768",
         "long.bri",
         repeated(briRecord(suitEach), 32768),
         ImportBRIFile,
         {"Board number 32768 is outside", "long.bri, record 32768"}},
        {"DGE card held twice",
         "twice.dge",
         dge(kSuitEach) + dge(kAceTwice),
         ImportDGEFile,
         {"Board 2 contains incorrect data. The card \u2660A is held twice.", "record 2"}},
        {"DGE unknown rank",
         "rank.dge",
         dge(kUnknownRank),
         ImportDGEFile,
         {"Board 1 contains incorrect data. East holds \"X\", which is no card.", "record 1"}},
        {"DGE board 32768",
         "long.dge",
         repeated(dge(kSuitEach), 32768),
         ImportDGEFile,
         {"Board number 32768 is outside", "record 32768"}},
        {"DUP card held twice",
         "twice.dup",
         dup(kAceTwice, "  4"),
         ImportDUPFile,
         {"Board 4 contains incorrect data. The card \u2660A is held twice.", "record 1"}},
        {"DUP board counter past 32767",
         "long.dup",
         repeated(dup(kSuitEach, "999"), 31770),
         ImportDUPFile,
         {"Board number 32768 is outside", "record 31770"}},
        {"DUP blank board number",
         "blank.dup",
         dup(kSuitEach, "   "),
         ImportDUPFile,
         {"Board number 0 is outside", "record 1"}},
        {"empty DUP", "empty.dup", {}, ImportDUPFile, {"holds no deal"}},
        {"PBN deal of four void hands",
         "void.pbn",
         pbnGame(1, "N:... ... ... ..."),
         ImportPBNFile,
         {"holds no deal that can be stored", "line 1, board 1: Board 1 contains incorrect data. "
                                              "North holds 0 cards"}},
        // Characters that cannot be shown are written as their codes.
        {"PBN first seat that cannot be shown",
         "seat.pbn",
         pbnGame(1, "\x01:" + kSuitEach.mid(2)),
         ImportPBNFile,
         {"The deal's first seat \"(code 1)\" is no seat"}},
        {"CSV board that cannot be shown, of 51 cards",
         "short.csv",
         "AKQJT9876543,,,,," + HoldingsOfDeal(kSuitEach).mid(5).join(',').toLatin1() +
             ",7\x01\x7f,x\r\n",
         ImportCSVFile,
         {"Board 7(code 1)(code 127) does not contain 52", "Continue processing the file?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        earlierDeals();
        const QStringList before = allRows();
        // One hand record and one evaluation; without this check, two empty lists would compare
        // equal and the test would prove nothing.
        ASSERT_EQ(before.size(), 2);
        DecidingPrompts decide;
        const PromptService::ScopedInstall installed(decide);
        bool stored = true;
        try {
            stored = c.read(1, file(c.file, c.bytes));
        } catch (const TmError& error) { // the DUP reader hands its error to the dialog
            stored = false;
            // The thrown text joins the others so that count and wording are checked alike for
            // readers that throw and readers that show a box.
            decide.texts << error.description();
        }
        EXPECT_FALSE(stored);
        EXPECT_EQ(allRows(), before);
        const QString said = decide.texts.join("\n");
        EXPECT_EQ(decide.texts.size(),
                  c.says.size() > 1 && c.says[1].startsWith("Continue") ? 2 : 1)
            << said.toStdString();
        for (const QString& part : c.says)
            EXPECT_TRUE(said.contains(part)) << said.toStdString();
        // Damaged input quoted in a message must arrive as codes such as (code 1); a raw control
        // character would fail here, line breaks excepted.
        EXPECT_TRUE(std::all_of(said.begin(), said.end(), [](QChar character) {
            return character.isPrint() || character == '\n' || character == '\r';
        })) << said.toStdString();
    }
}

// A game whose deal cannot be dealt is left out like any damaged game, named with its board in
// the message at the end; the file's other games are stored.
TEST_F(DamagedFiles, PbnGameWithAnUndealableDealIsLeftOut) {
    const QByteArray pbn = pbnGame(1, deals[1]) + pbnGame(2, kTwelveAndFourteen) +
                           pbnGame(3, kAceTwice) + pbnGame(4, deals[4]);
    DecidingPrompts decide;
    const PromptService::ScopedInstall installed(decide);
    EXPECT_TRUE(ImportPBNFile(1, file("deals.pbn", pbn)));
    EXPECT_EQ(stored(1), QStringList({"1: " + HoldingsOfDeal(deals[1]).join('|'),
                                      "4: " + HoldingsOfDeal(deals[4]).join('|')}));
    ASSERT_EQ(decide.texts.size(), 1);
    for (const char* part :
         {"2 games stored, 2 left out",
          "line 4, board 2: Board 2 contains incorrect data. North holds 12 cards.",
          "line 7, board 3: Board 3 contains incorrect data. The card \u2660A"})
        EXPECT_TRUE(decide.texts[0].contains(QString::fromUtf8(part)))
            << part << "\n"
            << decide.texts[0].toStdString();
}

// Editors put a byte-order mark before the first line; the first board is read all the same.
TEST_F(DamagedFiles, ByteOrderMarkIsSkipped) {
    // Placed directly before the first tag or holding, so a reader that kept it would misread the
    // first line and lose or damage the first board.
    const QByteArray mark = "\xEF\xBB\xBF";
    DecidingPrompts decide;
    const PromptService::ScopedInstall installed(decide);
    EXPECT_TRUE(
        ImportPBNFile(1, file("bom.pbn", mark + pbnGame(1, deals[1]) + pbnGame(2, deals[2]))));
    EXPECT_EQ(stored(1), QStringList({"1: " + HoldingsOfDeal(deals[1]).join('|'),
                                      "2: " + HoldingsOfDeal(deals[2]).join('|')}));
    EXPECT_TRUE(ImportCSVFile(1, file("bom.csv", mark + csvLine(deals[3], 5))));
    EXPECT_EQ(stored(1), QStringList({"5: " + HoldingsOfDeal(deals[3]).join('|')}));
    EXPECT_EQ(decide.texts, QStringList());
}

} // namespace
} // namespace tmtest
