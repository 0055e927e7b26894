/*
 * Converts contracts, cards, remarks, directions and results between the stored form and what the
 * user reads or types. Each ToLocal function has a ToEnglish counterpart, both matching against
 * table texts or fixed English words and giving the text of the same id on the other side. Results
 * are stored relative to the contract, and their two functions need the contract as well, because
 * its level is the base of the other notations. No converted text is kept, so each call works with
 * the language and notation of that moment.
 */
#include "common/ScoreNotation.h"

#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "platform/VbHelpers.h"

namespace tally {

namespace {

constexpr int kPass = 400;
constexpr int kClubs = 429; // strains 429..433: clubs, diamonds, hearts, spades, notrump
constexpr int kSpades = 432;
constexpr int kNotrump = 433;
constexpr int kDoubled = 434;
constexpr int kRedoubled = 435;
constexpr int kJack = 436; // ranks 436..440: jack, queen, king, ace, unspecified card
constexpr int kUnspecifiedCard = 440;
// The ids and the English words are paired by index. The loops run to the size of the id array, so
// a new id needs its word at the same place; the same holds for the directions below.
constexpr int kSpecialIds[] = {420, 426, 427, 428, 441};
const char* const kSpecialEnglish[] = {"Not played", "Arbitral score", "Wrong direction",
                                       "Invalid value!", "Result erased"};
constexpr int kDirectionIds[] = {401, 402, 403, 404, 405, 406};
const char* const kDirectionEnglish[] = {"NS", "EW", "N", "S", "E", "W"};

// A number read from text as a number-kind setting is: the leading number, rounded to 16 bits.
int leadingNumber(const QString& text) {
    return ToInt16(Val(text));
}

// Replaces the strain of a contract, the last strain found winning; each replacement starts
// from the input. Then the double marks. `from` and `to` give the text of an id on each side.
template <typename From, typename To>
QString convertContract(const QString& contract, From from, To to) {
    // Stays empty when no strain is found, so such a text gives an empty string instead of passing
    // through unchanged.
    QString out;
    for (int id = kClubs; id <= kNotrump; ++id) {
        if (contract.contains(from(id)))
            out = ReplaceAll(contract, from(id), to(id));
    }
    // The space is part of the test: a text ending in " xx" does not end in " x", so a redoubled
    // contract cannot be taken for a doubled one.
    if (out.endsWith(QLatin1String(" x")))
        out = ReplaceAll(out, QStringLiteral("x"), GetText(kDoubled));
    else if (out.endsWith(QLatin1String(" xx")))
        out = ReplaceAll(out, QStringLiteral("xx"), GetText(kRedoubled));
    return out;
}

// Reads the first character only; a contract that does not start with a digit, an empty one
// included, has level 0.
int contractLevel(const QString& contract) {
    return leadingNumber(contract.left(1));
}

} // namespace

QString ContractToLocal(const QString& contract) {
    // A pass has no level or strain to convert, so it is matched as a whole before the strain
    // search.
    if (contract == EnglishText(kPass))
        return GetText(kPass);
    return convertContract(contract, EnglishText, GetText);
}

QString ContractToEnglish(const QString& contract) {
    if (contract == GetText(kPass))
        return EnglishText(kPass);
    return convertContract(contract, GetText, EnglishText).trimmed();
}

QString CardToLocal(const QString& card) {
    if (card.isEmpty())
        return {};
    if (card == EnglishText(kUnspecifiedCard))
        return GetText(kUnspecifiedCard);
    QString out;
    for (int id = kClubs; id <= kSpades; ++id) {
        if (card.contains(EnglishText(id))) {
            // Only the first character is replaced, so the rank stays out of it. Unlike in
            // convertContract, the first suit found ends the search.
            out = ReplaceAll(card.left(1), EnglishText(id), GetText(id));
            break;
        }
    }
    // Two characters are taken so that a ten fits: "10" reads as 10 and is kept as digits, while
    // an honour's letter reads as 0 and goes on to the loop below.
    const QString rank = card.mid(1, 2);
    if (leadingNumber(rank) > 0)
        return out + rank.trimmed();
    for (int id = kJack; id <= kUnspecifiedCard; ++id) {
        if (rank.contains(EnglishText(id)))
            return out +
                   ReplaceAll(QString(rank).remove(QLatin1Char(' ')), EnglishText(id), GetText(id));
    }
    return out;
}

QString CardToEnglish(const QString& card) {
    if (card.isEmpty())
        return {};
    if (card == GetText(kUnspecifiedCard))
        return EnglishText(kUnspecifiedCard);
    // Spaces go first, so that one typed between suit and rank does not shift the cut by
    // suitLength.
    const QString compact = QString(card).remove(QLatin1Char(' '));
    // Norwegian and Danish write every suit with two letters.
    const int suitLength = (GetLanguage() == Norwegian || GetLanguage() == Danish) ? 2 : 1;
    const QString suit = compact.left(suitLength);
    const QString rank = compact.mid(suitLength);
    QString out;
    for (int id = kClubs; id <= kSpades; ++id) {
        // The suit must match exactly. When none does, the suit part stays empty and the rank is
        // still converted.
        if (GetText(id) == suit) {
            out = EnglishText(id);
            break;
        }
    }
    if (IsNumeric(rank)) {
        const double value = RoundHalfEven(NumberFromText(rank));
        // The rounded value serves only the range test, and the digits are added as typed. A rank
        // of 11 is outside 2 to 10, so the suit comes back alone.
        return value >= 2 && value <= 10 ? out + rank : out;
    }
    for (int id = kJack; id <= kUnspecifiedCard; ++id) {
        if (GetText(id) == rank)
            return out + EnglishText(id);
    }
    return out;
}

QString SpecialResultToLocal(const QString& text) {
    for (size_t i = 0; i < std::size(kSpecialIds); ++i) {
        if (text == QLatin1String(kSpecialEnglish[i]))
            return GetText(kSpecialIds[i]);
    }
    // Remarks that are not in the list pass through unchanged, in both directions of the
    // conversion.
    return text;
}

QString SpecialResultToEnglish(const QString& text) {
    for (size_t i = 0; i < std::size(kSpecialIds); ++i) {
        if (text == GetText(kSpecialIds[i]))
            return QString::fromLatin1(kSpecialEnglish[i]);
    }
    return text;
}

QString DirectionToLocal(const QString& direction) {
    for (size_t i = 0; i < std::size(kDirectionIds); ++i) {
        if (direction == QLatin1String(kDirectionEnglish[i]))
            return GetText(kDirectionIds[i]);
    }
    // Unlike a remark, an unknown direction gives an empty string.
    return {};
}

QString DirectionToEnglish(const QString& direction) {
    for (size_t i = 0; i < std::size(kDirectionIds); ++i) {
        if (direction == GetText(kDirectionIds[i]))
            return QString::fromLatin1(kDirectionEnglish[i]);
    }
    return {};
}

QString ResultToDisplayNotation(const QString& result, const QString& contract, int notation) {
    if (result.isEmpty())
        return {};
    if (notation == RelativeNotation)
        return result;
    // With level 4, "+1" shows as 11 in total tricks and 5 in American notation, "=" as 10 and 4,
    // and "-2" as 8 and -2.
    const int level = contractLevel(contract);
    // Keeps 0 for a text without a sign, which is how "=" is read.
    int overtricks = 0;
    if (result.startsWith(QLatin1Char('+')))
        overtricks = leadingNumber(result.mid(1, 2));
    else if (result.startsWith(QLatin1Char('-')))
        overtricks = leadingNumber(result);
    int shown = overtricks;
    if (notation == TotalTricksNotation)
        shown = ToInt16(double(level) + 6 + overtricks);
    else if (notation == AmericanNotation && overtricks >= 0)
        shown = ToInt16(double(level) + overtricks);
    return QString::number(shown);
}

// Uses the notation that GetResultTPC gives at the time of the call.
QString ResultToDisplayNotation(const QString& result, const QString& contract) {
    return ResultToDisplayNotation(result, contract, GetResultTPC());
}

QString ResultToRelativeNotation(const QString& result, const QString& contract, int notation) {
    if (result.isEmpty())
        return {};
    if (notation == RelativeNotation)
        return result;
    const int level = contractLevel(contract);
    const int entered = leadingNumber(result);
    if (notation == TotalTricksNotation) {
        // At level 4 the contract needs 10 tricks: 10 entered gives "=", 11 gives "+1" and 9 gives
        // "-1". The plus is added by hand because QString::number writes only a minus.
        const int difference = ToInt16(double(entered) - (level + 6));
        if (difference == 0)
            return QStringLiteral("=");
        return difference > 0 ? QLatin1Char('+') + QString::number(difference)
                              : QString::number(difference);
    }
    // At level 4, 4 entered gives "=" and 5 gives "+1". A negative entry is already relative and
    // is returned as typed at the end.
    if (notation == AmericanNotation && entered >= 0) {
        if (entered == level)
            return QStringLiteral("=");
        if (entered > level)
            return QLatin1Char('+') + QString::number(entered - level);
    }
    return result;
}

QString ResultToRelativeNotation(const QString& result, const QString& contract) {
    return ResultToRelativeNotation(result, contract, GetResultTPC());
}

} // namespace tally
