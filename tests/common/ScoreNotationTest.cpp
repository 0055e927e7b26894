/*
 * Checks the conversions of contracts, lead cards, special results and directions between English
 * and the current language, and of results between the stored relative form and the notation
 * shown. The language comes from ProgramStatus.CurrentLanguage, which has to be set before a
 * conversion. Results take a notation as an argument or, without one, follow the ResultTPC
 * setting. Reversible cases run both ways from tables; inputs that lose something on the way are
 * checked one by one.
 */
#include "common/ScoreNotation.h"
#include "common/ProgramState.h"
#include "common/Texts.h"
#include "platform/Error.h"
#include "platform/SettingsStore.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;

namespace {

class ScoreNotationTest : public ::testing::Test {};

struct Case {
    int language;
    const char* english;
    const char* local;
};

// Each case converts both ways in its language: English to local and back.
template <size_t N>
void expectRoundTrips(const Case (&cases)[N], QString (*toLocal)(const QString&),
                      QString (*toEnglish)(const QString&)) {
    // The array comes by reference, so its length N follows the table and a new case needs no
    // count changed.
    for (const Case& c : cases) {
        ProgramStatus.CurrentLanguage = c.language;
        EXPECT_EQ(toLocal(c.english), c.local) << c.language << " " << c.english;
        EXPECT_EQ(toEnglish(c.local), c.english) << c.language << " " << c.local;
    }
}

} // namespace

TEST_F(ScoreNotationTest, ContractsRoundTripInEveryLanguage) {
    // A letter means nothing without its language: "C" is hearts in the French "1 C" but clubs in
    // English, and "K" is clubs in the Dutch "7 K xx" but diamonds in the French "5 K".
    const Case cases[] = {
        {French, "1 H", "1 C"},      {French, "2 C x", "2 T x"},  {French, "3 NT xx", "3 SA xx"},
        {French, "PASS", "PASSE"},   {French, "4 S", "4 P"},      {French, "5 D", "5 K"},
        {Spanish, "3 NT", "3 ST"},   {Spanish, "4 C", "4 T"},     {Spanish, "PASS", "Paso"},
        {Danish, "4 C x", "4 Kl x"}, {Danish, "6 NT", "6 UT"},    {Danish, "2 D xx", "2 Ru xx"},
        {Dutch, "3 NT", "3 SA"},     {Dutch, "1 D", "1 R"},       {Dutch, "7 C xx", "7 K xx"},
        {German, "2 H", "2 C"},      {Italian, "5 D x", "5 Q x"}, {Norwegian, "3 S", "3 SP"},
        {Swedish, "1 NT", "1 NT"},   {Turkish, "PASS", "PAS"},    {English, "5 NT x", "5 NT x"},
        {English, "PASS", "PASS"},
    };
    expectRoundTrips(cases, ContractToLocal, ContractToEnglish);
}

TEST_F(ScoreNotationTest, ContractWithoutStrainGivesEmptyText) {
    ProgramStatus.CurrentLanguage = Dutch;
    // A level alone, such as "7", is not enough to convert. The result is empty and not the input,
    // unlike SpecialResultToLocal, which hands unknown text back.
    for (const char* text : {"", "Not played", "7"}) {
        EXPECT_EQ(ContractToLocal(text), "") << text;
        EXPECT_EQ(ContractToEnglish(text), "") << text;
    }
    EXPECT_EQ(ContractToEnglish(" 3 SA "), "3 NT"); // spaces around are dropped
}

TEST_F(ScoreNotationTest, LeadCardsRoundTrip) {
    // Ranks are translated as well as suits, so the Dutch "H" is hearts in "H10" and the king in
    // "RH". Suits may take two letters: the Norwegian "HJJ" is the suit "HJ" followed by the jack
    // "J".
    const Case cases[] = {
        {Dutch, "SJ", "SB"},   {Dutch, "DK", "RH"},        {Dutch, "H10", "H10"},
        {Dutch, "x", "x"},     {Dutch, "CQ", "KV"},        {Danish, "CA", "KlE"},
        {Danish, "SQ", "SpD"}, {Norwegian, "S10", "SP10"}, {Norwegian, "HJ", "HJJ"},
        {French, "D3", "K3"},  {French, "HK", "CR"},       {English, "Sx", "Sx"},
        {Italian, "D2", "Q2"}, {Swedish, "CA", "KA"},
    };
    expectRoundTrips(cases, CardToLocal, CardToEnglish);
}

TEST_F(ScoreNotationTest, LeadCardsThatDoNotRoundTrip) {
    ProgramStatus.CurrentLanguage = Dutch;
    EXPECT_EQ(CardToLocal("HT"), "H"); // "T" is no rank: the rank is dropped
    EXPECT_EQ(CardToLocal(""), "");
    EXPECT_EQ(CardToEnglish("H1"), "H"); // rank 1 is outside 2 to 10
    EXPECT_EQ(CardToEnglish("H11"), "H");
    EXPECT_EQ(CardToEnglish("H 10"), "H10");
    EXPECT_EQ(CardToEnglish("Q5"), "5"); // no Dutch suit "Q"
    // Suit and rank are judged apart: an unknown rank leaves the suit, just as the unknown suit
    // above leaves "5".
    EXPECT_EQ(CardToEnglish("HZ"), "H");
    EXPECT_EQ(CardToEnglish(""), "");
    ProgramStatus.CurrentLanguage = Danish;
    // The two letters "Kl" are the suit, and the blank before the rank is dropped.
    EXPECT_EQ(CardToEnglish("Kl 10"), "C10");
}

TEST_F(ScoreNotationTest, SpecialResultsAndDirections) {
    ProgramStatus.CurrentLanguage = Dutch;
    EXPECT_EQ(SpecialResultToLocal("Not played"), "Niet gespeeld");
    EXPECT_EQ(SpecialResultToEnglish("Score gewist"), "Result erased");
    // Unknown special results come back unchanged, whereas the unknown directions below come back
    // empty.
    EXPECT_EQ(SpecialResultToLocal("anything"), "anything");
    EXPECT_EQ(SpecialResultToEnglish("Not played"), "Not played"); // not Dutch: unchanged
    EXPECT_EQ(DirectionToLocal("S"), "Z");
    EXPECT_EQ(DirectionToEnglish("OW"), "EW");
    ProgramStatus.CurrentLanguage = Swedish;
    EXPECT_EQ(DirectionToLocal("EW"), "ÖV");
    EXPECT_EQ(DirectionToLocal("NE"), "");
    EXPECT_EQ(DirectionToEnglish("V"), "W");
    EXPECT_EQ(DirectionToEnglish("X"), "");
    ProgramStatus.CurrentLanguage = Italian;
    EXPECT_EQ(SpecialResultToLocal("Wrong direction"), "Board girato");
    EXPECT_EQ(SpecialResultToEnglish("Valore non valido!"), "Invalid value!");
    EXPECT_EQ(SpecialResultToEnglish("Punteggio arbitrale"), "Arbitral score");
}

TEST_F(ScoreNotationTest, ResultNotationsBothWays) {
    // Total tricks are six plus the contract's level plus the difference: "4 S" with "+2" gives 6
    // + 4 + 2 = 12, and a pass counts as level 0, giving 6. The American form shows the level
    // reached, 4 + 1 = 5, but a contract that fails keeps its "-2".
    const struct {
        int notation;
        const char* contract;
        const char* stored;
        const char* shown;
        // False where the shown text cannot be turned back: notation 7 shows "+1" as "1", and a
        // bare number read in that notation stays as entered.
        bool roundTrip;
    } cases[] = {
        {TotalTricksNotation, "4 S", "=", "10", true},
        {TotalTricksNotation, "4 S", "+2", "12", true},
        {TotalTricksNotation, "4 S", "-3", "7", true},
        {TotalTricksNotation, "PASS", "=", "6", true},
        {AmericanNotation, "4 S", "=", "4", true},
        {AmericanNotation, "4 S", "+1", "5", true},
        {AmericanNotation, "4 S", "-2", "-2", true},
        {AmericanNotation, "1 NT", "+6", "7", true},
        {RelativeNotation, "4 S", "+1", "+1", true},
        {7, "4 S", "+1", "1", false}, // an unknown notation shows the count alone
        {7, "4 S", "-2", "-2", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResultToDisplayNotation(c.stored, c.contract, c.notation), c.shown)
            << c.notation << " " << c.stored;
        if (c.roundTrip) {
            EXPECT_EQ(ResultToRelativeNotation(c.shown, c.contract, c.notation), c.stored)
                << c.notation << " " << c.shown;
        }
    }
    // Entries that stay as entered.
    EXPECT_EQ(ResultToRelativeNotation("3", "4 S", AmericanNotation), "3");
    EXPECT_EQ(ResultToRelativeNotation("abc", "4 S", AmericanNotation), "abc");
    EXPECT_EQ(ResultToRelativeNotation("6", "4 S", 7), "6");
    // Six reached in a contract for four is two over, whereas the "3" above lies below the
    // contract's level and stays.
    EXPECT_EQ(ResultToRelativeNotation("6", "4 S", AmericanNotation), "+2");
    for (int notation = 0; notation <= 2; ++notation) {
        // An empty result stays empty in both directions; it does not count as "=".
        EXPECT_EQ(ResultToDisplayNotation("", "4 S", notation), "");
        EXPECT_EQ(ResultToRelativeNotation("", "4 S", notation), "");
    }
}

TEST_F(ScoreNotationTest, ResultNotationFollowsTheSettingAndOverflowRaises) {
    // The setting picks the notation: "1" gives 6 + 4 + 1 = 11, "2" gives 4 + 1 = 5, and without
    // the key the relative "+1" stays.
    SettingsStore::save("WTCP", "Settings", "ResultTPC", "1");
    EXPECT_EQ(ResultToDisplayNotation("+1", "4 S"), "11");
    EXPECT_EQ(ResultToRelativeNotation("11", "4 S"), "+1");
    SettingsStore::save("WTCP", "Settings", "ResultTPC", "2");
    EXPECT_EQ(ResultToDisplayNotation("+1", "4 S"), "5");
    SettingsStore::remove("WTCP", "Settings", "ResultTPC");
    EXPECT_EQ(ResultToDisplayNotation("+1", "4 S"), "+1");

    try {
        // Both this and the 40000 below lie outside a 16-bit integer's range of -32768 to 32767;
        // the conversion raises an error and does not wrap round.
        ResultToDisplayNotation("-99999", "4 S", TotalTricksNotation);
        ADD_FAILURE() << "no overflow";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::Overflow);
    }
    EXPECT_THROW(ResultToRelativeNotation("40000", "4 S", TotalTricksNotation), TmError);
}
