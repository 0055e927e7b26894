/*
 * Works out a duplicate score in layers. CalculateScore takes the stored texts apart,
 * IsDeclarerVulnerable derives the vulnerability from the board number, and ContractScore chooses
 * madeScore or defeatedScore by the sign of the tricks. NorthSouthScore reads CalculateScore's
 * text back into a number and turns its sign when the other side declared. The functions keep no
 * state between calls.
 */
#include "session/DuplicateScore.h"

#include "platform/Error.h"
#include "platform/VbHelpers.h"

#include <algorithm>

namespace tally {

namespace {

// Every step of the score stays a 16-bit quantity, as the result field and its readers expect.
int16_t checked(long long value) {
    if (value < INT16_MIN || value > INT16_MAX)
        throw TmError(ErrorNumber::Overflow,
                      QStringLiteral("Overflow: score %1 beyond 16 bits").arg(value),
                      QStringLiteral("CalculateScore"));
    return int16_t(value);
}

bool isNorthSouth(const QString& side) {
    return side == QLatin1String("NS") || side == QLatin1String("N") || side == QLatin1String("S");
}

bool isEastWest(const QString& side) {
    return side == QLatin1String("EW") || side == QLatin1String("E") || side == QLatin1String("W");
}

// Example: 3 NT doubled, not vulnerable, one overtrick: (90 + 10) * 2 = 200, plus 300 for game,
// 100 for the overtrick and 50 for the doubled contract make 650.
int16_t madeScore(int level, const QString& strain, Doubling doubling, bool vulnerable,
                  int overtricks) {
    const bool notrump = strain == QLatin1String("NT");
    const int trickValue =
        notrump || strain == QLatin1String("H") || strain == QLatin1String("S") ? 30 : 20;
    const int factor = doubling == Doubling::Redoubled ? 4 : doubling == Doubling::Doubled ? 2 : 1;
    const int16_t contractPoints = checked((level * trickValue + (notrump ? 10 : 0)) * factor);
    long long score = contractPoints;
    // The game limit is tested on the points after doubling: 2 S is worth 60 and gets 50, but
    // doubled it is worth 120 and gets the game bonus.
    score = checked(score + (contractPoints < 100 ? 50 : vulnerable ? 500 : 300));
    if (level == 6)
        score = checked(score + (vulnerable ? 750 : 500));
    else if (level == 7)
        score = checked(score + (vulnerable ? 1500 : 1000));
    // factor / 2 is 1 when doubled and 2 when redoubled. The strain's trick value counts only for
    // undoubled overtricks.
    const int overtrickValue =
        doubling == Doubling::None ? trickValue : (vulnerable ? 200 : 100) * (factor / 2);
    score = checked(score + checked(static_cast<long long>(overtricks) * overtrickValue));
    if (doubling != Doubling::None)
        score = checked(score + 50 * (factor / 2));
    return int16_t(score);
}

int16_t defeatedScore(Doubling doubling, bool vulnerable, int undertricks) {
    if (doubling == Doubling::None)
        return checked(-static_cast<long long>(undertricks) * (vulnerable ? 100 : 50));
    // 100 or 200 for the first, 200 or 300 for the second and third, 300 for each further one.
    long long doubled = checked(300LL * undertricks - 100);
    // The formula above gives the vulnerable penalty; each of the first three undertricks costs
    // 100 less otherwise. Three down is 900 - 100 = 800 vulnerable and 500 not vulnerable.
    if (!vulnerable)
        doubled = checked(doubled - 100LL * std::min(undertricks, 3));
    return checked(-doubled * (doubling == Doubling::Redoubled ? 2 : 1));
}

} // namespace

bool IsDeclarerVulnerable(int16_t board, const QString& declaringSide) {
    // One digit per board: 1 neither side, 2 north-south, 3 east-west, 4 both.
    static const char cycle[] = "1234234134124123";
    // The second modulo brings a negative remainder back into 0 to 15, so the index stays inside
    // the cycle. Board 18 gives place 2 and digit 2; board 32 gives place 0 and the last digit.
    const int place = ((board % 16) + 16) % 16; // 0 is the 16th board
    const char digit = cycle[place == 0 ? 15 : place - 1];
    return digit == '4' || (digit == '2' && isNorthSouth(declaringSide)) ||
           (digit == '3' && isEastWest(declaringSide));
}

int16_t ContractScore(int level, const QString& strain, Doubling doubling, bool vulnerable,
                      int tricks) {
    return tricks >= 0 ? madeScore(level, strain, doubling, vulnerable, tricks)
                       : defeatedScore(doubling, vulnerable, -tricks);
}

QString CalculateScore(const QString& contract, int16_t board, const QString& direction,
                       const QString& result) {
    if (contract == QLatin1String("PASS"))
        return QStringLiteral("0");
    int level = 0;
    QString strain;
    Doubling doubling = Doubling::None;
    if (!contract.isEmpty()) {
        level = contract.at(0).isDigit() ? contract.at(0).digitValue() : 0;
        // The strain starts at the third character. Two characters are taken for "NT", and
        // trimming removes the space that follows a single letter, as in "5 H xx".
        strain = TrimSpaces(contract.mid(2, 2));
        // "xx" must be tested first, since it also contains the single "x".
        if (contract.contains(QLatin1String("xx")))
            doubling = Doubling::Redoubled;
        else if (contract.contains(QLatin1Char('x')))
            doubling = Doubling::Doubled;
    }
    int tricks = 0;
    if (result == QLatin1String("="))
        tricks = 0;
    else if (result.startsWith(QLatin1Char('+')))
        tricks = int(Val(result.mid(1, 1)));
    else
        tricks = ToInt16(Val(result));
    const int16_t score =
        ContractScore(level, strain, doubling, IsDeclarerVulnerable(board, direction), tricks);
    // Only a positive score needs a sign added; a negative number brings its own and zero has
    // none.
    return score > 0 ? QStringLiteral("+%1").arg(score) : QString::number(score);
}

int16_t NorthSouthScore(const QString& contract, int16_t board, const QString& direction,
                        const QString& result) {
    const int16_t declarers = ToInt16(Val(CalculateScore(contract, board, direction, result)));
    // The negation is checked because -32768 has no positive counterpart in 16 bits.
    return isNorthSouth(direction) ? declarers : checked(-static_cast<long long>(declarers));
}

} // namespace tally
