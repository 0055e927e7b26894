#include "session/DuplicateScore.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

using namespace tally;

namespace {

// Board 1: nobody vulnerable; board 4: both.
constexpr int16_t kNone = 1, kBoth = 4;

struct Case {
    const char* contract;
    int16_t board;
    const char* direction;
    const char* result;
    const char* score;
};

// Worked by hand from the scoring table of the Laws (trick values 20/30, NT first trick 40;
// part score 50, game 300/500, small slam 500/750, grand slam 1000/1500; insult 50/100).
const Case kLawCases[] = {
    // Every level in a minor, a major and notrump, undoubled, made exactly, not vulnerable.
    {"1 C", kNone, "N", "=", "+70"},
    {"2 D", kNone, "N", "=", "+90"},
    {"3 C", kNone, "N", "=", "+110"},
    {"4 D", kNone, "N", "=", "+130"},
    {"5 C", kNone, "N", "=", "+400"},
    {"6 D", kNone, "N", "=", "+920"},
    {"7 C", kNone, "N", "=", "+1440"},
    {"1 H", kNone, "N", "=", "+80"},
    {"2 S", kNone, "N", "=", "+110"},
    {"3 H", kNone, "N", "=", "+140"},
    {"4 S", kNone, "N", "=", "+420"},
    {"5 H", kNone, "N", "=", "+450"},
    {"6 S", kNone, "N", "=", "+980"},
    {"7 H", kNone, "N", "=", "+1510"},
    {"1 NT", kNone, "N", "=", "+90"},
    {"2 NT", kNone, "N", "=", "+120"},
    {"3 NT", kNone, "N", "=", "+400"},
    {"4 NT", kNone, "N", "=", "+430"},
    {"5 NT", kNone, "N", "=", "+460"},
    {"6 NT", kNone, "N", "=", "+990"},
    {"7 NT", kNone, "N", "=", "+1520"},
    // Vulnerable.
    {"5 D", kBoth, "E", "=", "+600"},
    {"4 H", kBoth, "E", "=", "+620"},
    {"3 NT", kBoth, "E", "=", "+600"},
    {"6 C", kBoth, "E", "=", "+1370"},
    {"6 S", kBoth, "E", "=", "+1430"},
    {"7 NT", kBoth, "E", "=", "+2220"},
    {"2 C", kBoth, "E", "=", "+90"},
    // Overtricks: undoubled at trick value, doubled 100/200, redoubled 200/400.
    {"3 NT", kNone, "N", "+1", "+430"},
    {"2 D", kNone, "N", "+2", "+130"},
    {"4 S", kBoth, "N", "+1", "+650"},
    {"2 S x", kNone, "N", "+1", "+570"},
    {"2 S x", kBoth, "N", "+1", "+870"},
    {"1 NT xx", kNone, "N", "+1", "+760"},
    {"1 NT xx", kBoth, "N", "+1", "+1160"},
    // Doubled and redoubled made: insult bonus, doubled contract points reach game.
    {"1 S x", kNone, "N", "=", "+160"},
    {"2 S x", kNone, "N", "=", "+470"},
    {"2 H x", kBoth, "N", "=", "+670"},
    {"1 C xx", kNone, "N", "=", "+230"},
    {"1 NT xx", kNone, "N", "=", "+560"},
    {"7 NT xx", kBoth, "E", "=", "+2980"},
    {"6 H xx", kNone, "N", "=", "+1620"},
    // Down, undoubled: 50 / 100 a trick.
    {"4 H", kNone, "N", "-1", "-50"},
    {"4 H", kNone, "N", "-7", "-350"},
    {"4 H", kBoth, "N", "-2", "-200"},
    {"7 NT", kBoth, "N", "-7", "-700"},
    // Down doubled, not vulnerable: 100, 300, 500, 800, 1100, then 300 a trick.
    {"4 S x", kNone, "N", "-1", "-100"},
    {"4 S x", kNone, "N", "-2", "-300"},
    {"4 S x", kNone, "N", "-3", "-500"},
    {"4 S x", kNone, "N", "-4", "-800"},
    {"4 S x", kNone, "N", "-5", "-1100"},
    {"4 S x", kNone, "N", "-6", "-1400"},
    {"7 S x", kNone, "N", "-7", "-1700"},
    // Down doubled, vulnerable: 200, 500, 800, 1100, then 300 a trick.
    {"4 S x", kBoth, "N", "-1", "-200"},
    {"4 S x", kBoth, "N", "-2", "-500"},
    {"4 S x", kBoth, "N", "-3", "-800"},
    {"4 S x", kBoth, "N", "-4", "-1100"},
    {"7 S x", kBoth, "N", "-7", "-2000"},
    // Redoubled: twice the doubled figure.
    {"4 S xx", kNone, "N", "-1", "-200"},
    {"4 S xx", kNone, "N", "-3", "-1000"},
    {"4 S xx", kNone, "N", "-4", "-1600"},
    {"4 S xx", kBoth, "N", "-1", "-400"},
    {"4 S xx", kBoth, "N", "-3", "-1600"},
    {"7 S xx", kBoth, "N", "-7", "-4000"},
    // Parsing: "PASS" is 0 whatever; capital X is not a double; one digit after "+".
    {"PASS", 5, "N", "-3", "0"},
    {"4 S X", kNone, "N", "=", "+420"},
    {"4 S", kNone, "N", "+12", "+450"},
    {"3 NT", kNone, "N", "", "+400"},
    {"", kNone, "N", "=", "+50"},
    {"3 NT x", kNone, "N", "-10", "-2600"},
};

TEST(CalculateScore, MatchesTheLawsScoringTable) {
    for (const Case& c : kLawCases)
        EXPECT_EQ(CalculateScore(c.contract, c.board, c.direction, c.result), c.score)
            << c.contract << " board " << c.board << " " << c.direction << " " << c.result;
}

TEST(CalculateScore, VulnerabilityFollowsTheBoardCycle) {
    // The Laws' cycle: 1 none, 2 NS, 3 EW, 4 all, 5 NS ... 16 EW; board 17 starts again.
    const char* cycle[] = {"none", "NS",  "EW",   "all", "NS",  "EW",   "all", "none",
                           "EW",   "all", "none", "NS",  "all", "none", "NS",  "EW"};
    for (int16_t board : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 32}) {
        const QString expected = QString::fromLatin1(cycle[(board - 1) % 16]);
        const bool ns = expected == "NS" || expected == "all";
        const bool ew = expected == "EW" || expected == "all";
        for (const char* seat : {"N", "S", "NS"})
            EXPECT_EQ(IsDeclarerVulnerable(board, seat), ns) << board << seat;
        for (const char* seat : {"E", "W", "EW"})
            EXPECT_EQ(IsDeclarerVulnerable(board, seat), ew) << board << seat;
    }
    EXPECT_EQ(CalculateScore("4 S", 2, "S", "="), "+620");
    EXPECT_EQ(CalculateScore("4 S", 2, "E", "="), "+420");
    EXPECT_EQ(NorthSouthScore("4 S", 2, "E", "="), -420);
    EXPECT_EQ(NorthSouthScore("5 D x", 3, "EW", "+1"), -950);
}

TEST(CalculateScore, ScoreBeyondSixteenBitsIsAnOverflow) {
    try {
        CalculateScore("7 NT xx", 4, "N", "-200");
        FAIL() << "no error";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::Overflow);
    }
}

} // namespace
