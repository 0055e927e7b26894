/*
 * Checks and normalises the boxes of a result correction. CheckCorrectionEntries takes the boxes
 * in a fixed order, hands contract, result and lead to their own checks, and stops at the first
 * fault, naming the box it belongs to. DetailBoxKey works earlier, while the user types, and sets
 * the case of each key. That matters because suits, strains and honours are compared exactly, case
 * included, with the texts of the current language.
 */
#include "review/ScoreEntry.h"

#include "common/Texts.h"
#include "database/MovementCorrections.h"
#include "platform/VbHelpers.h"

#include <QRegularExpression>

namespace tally {

namespace {

// Languages whose suit names take two letters.
bool hasTwoLetterSuits(int language) {
    return language == 8 || language == 9;
}

bool isAnyText(const QString& text, std::initializer_list<int> ids) {
    for (const int id : ids)
        if (text == GetText(id))
            return true;
    return false;
}

QString withoutBlanks(QString text) {
    return text.remove(u' ');
}

bool isDoubleMark(QChar c) {
    return c == u'x' || c == u'X';
}

// Digits alone, so a sign is refused although toInt would take it: "+5" is no card rank.
bool isWholeNumber(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

} // namespace

// Splits the text, blanks removed, into leading digits, strain and double marks. If "H" is a
// strain text, "4hX" fails on its case while "4HX" becomes "4 H x"; undoubled, it becomes "4 H "
// with the trailing blank kept. The caller's text changes only on success.
bool ValidateContractEntry(QString& contract) {
    const QString text = withoutBlanks(contract);
    qsizetype strainStart = 0;
    while (strainStart < text.size() && text[strainStart].isDigit())
        ++strainStart;
    // The strain ends at the first x of either case, so a strain text containing an x could not be
    // recognised.
    qsizetype marksStart = strainStart;
    while (marksStart < text.size() && !isDoubleMark(text[marksStart]))
        ++marksStart;
    const QString level = text.left(strainStart);
    const QString strain = text.mid(strainStart, marksStart - strainStart);
    const QString marks = text.mid(marksStart).toLower();
    // The level is digits alone, so the played results' test reads it as a level of 1 to 7.
    if (!IsValidContractLevel(level) || !isAnyText(strain, {429, 430, 431, 432, 433}))
        return false;
    if (!marks.isEmpty() && marks != QLatin1String("x") && marks != QLatin1String("xx"))
        return false;
    contract = level + u' ' + strain + u' ' + marks;
    return true;
}

// Removes the blanks from the caller's text even when it returns false. Suit and rank may each be
// missing, so an empty lead passes.
bool ValidateLeadCardEntry(QString& lead) {
    lead = withoutBlanks(lead);
    const qsizetype suitLength = hasTwoLetterSuits(GetLanguage()) ? 2 : 1;
    const QString suit = lead.left(suitLength);
    const QString rank = lead.mid(suitLength);
    const bool suitValid =
        suit.isEmpty() || suit == QLatin1String("x") || isAnyText(suit, {429, 430, 431, 432});
    const bool rankValid = rank.isEmpty() ||
                           (isWholeNumber(rank) && rank.toInt() >= 2 && rank.toInt() <= 10) ||
                           isAnyText(rank, {436, 437, 438, 439, 440});
    return suitValid && rankValid;
}

std::optional<QString> CheckResultEntry(const QString& result, int level, int notation) {
    switch (notation) {
    case 0: {
        if (result == QLatin1String("=") || result == QLatin1String("C"))
            return QStringLiteral("=");
        if (result.size() < 2 || (result[0] != u'+' && result[0] != u'-') || result[1] == u' ' ||
            !result.back().isDigit())
            return std::nullopt;
        // The signed difference counts from the tricks the contract needs, level + 6. At level 4,
        // "+3" gives 13 tricks and passes, "+4" gives 14 and fails, and "-10" gives 0 and is the
        // lowest accepted. A difference of 0 is refused because an exact make is written "=".
        const int difference = int(Val(result.mid(1, 2)));
        if (difference == 0)
            return std::nullopt;
        const int tricks = level + 6 + (result[0] == u'+' ? difference : -difference);
        if (tricks < 0 || tricks > 13)
            return std::nullopt;
        return result;
    }
    case 1: {
        // An empty or non-numeric box is no trick count: refused rather than read as 0 tricks.
        if (!IsNumeric(result))
            return std::nullopt;
        const double tricks = RoundHalfEven(NumberFromText(result));
        if (tricks < 0 || tricks > 13)
            return std::nullopt;
        return QString::number(int(tricks));
    }
    case 2: {
        // A negative number counts the tricks short, a positive one is the level made. At level 4,
        // -10 to -1 and 4 to 7 pass; 3 fails because it is below the contract, and 0 means
        // neither.
        const double n = RoundHalfEven(Val(result));
        const bool defeated = n >= -13 && n <= -1 && level + 6 + n >= 0;
        const bool made = n >= 1 && n <= 7 && n >= level;
        if (!defeated && !made)
            return std::nullopt;
        return QString::number(int(n));
    }
    default:
        return result;
    }
}

QString ResultExamples(int notation) {
    switch (notation) {
    case 0:
        return QStringLiteral("=, +1, +6, -2, -10.");
    case 1:
        return QStringLiteral("0, 1, 2, ... , 11, 12, 13");
    case 2:
        return QStringLiteral("-10, -2, -1, 3, 7");
    default:
        return {};
    }
}

// Judges the key by how many characters, blanks aside, the box already holds. In language 9 a
// suit's second letter is lower case, so after "4" a letter becomes upper case and after "4C"
// lower case.
QChar DetailBoxKey(int box, const QString& boxText, QChar typed, int language) {
    const qsizetype length = withoutBlanks(boxText).size();
    const bool lowerLanguage = language == 9;
    switch (box) {
    case DirectionBox:
    case ResultBox:
        return typed.toUpper();
    case ContractBox:
        if (length == 0)
            return typed.toUpper();
        if (length == 1) {
            if (withoutBlanks(boxText)[0].isDigit())
                return typed.toUpper();
            return lowerLanguage ? typed.toLower() : typed.toUpper();
        }
        if (length == 2 && lowerLanguage)
            return typed.toLower();
        return isDoubleMark(typed) ? QChar(u'x') : typed.toUpper();
    case LeadBox:
        // Tested before the case rules, since the lead check accepts the unknown suit only as a
        // lower-case x.
        if (isDoubleMark(typed))
            return u'x';
        return lowerLanguage && length == 1 ? typed.toLower() : typed.toUpper();
    default:
        return typed;
    }
}

// Works on its own copy of the entries and returns it with either outcome, so after a fault the
// boxes already passed come back normalised and the faulty one as typed.
CorrectionCheck CheckCorrectionEntries(CorrectionEntries entries, int notation) {
    CorrectionEntries& e = entries;
    const auto fail = [&e](const QString& message, DetailBox box) {
        return CorrectionCheck{e, EntryFault{message, box}};
    };
    const auto pass = [&e] { return CorrectionCheck{e, std::nullopt}; };

    const double pairNS = Val(e.pairNS);
    const double pairEW = Val(e.pairEW);
    // Val reads an empty or non-numeric box as 0, so this also catches a missing pair number.
    if (pairNS == 0)
        return fail(GetText(1106), PairNSBox);
    if (pairEW == 0)
        return fail(GetText(1107), PairEWBox);
    const double declarer = RoundHalfEven(Val(e.declarer));
    if (declarer != pairNS && declarer != pairEW)
        return fail(GetText(1090) + u' ' + e.pairNS + u' ' + GetText(1091) + QStringLiteral("  ") +
                        e.pairEW + u'.',
                    DeclarerBox);
    e.declarer = QString::number(declarer, 'f', 0);
    if (!isAnyText(e.direction, {402, 401, 406, 405, 404, 403}))
        return fail(GetText(1092), DirectionBox);

    const auto noScore = [&e] {
        e.result.clear();
        e.lead.clear();
    };
    // These remarks stand in place of a score, so whatever was typed for contract, result and lead
    // is dropped unchecked.
    if (isAnyText(e.remarks, {420, 426})) {
        e.contract.clear();
        noScore();
        return pass();
    }
    // With all three boxes empty, another remark is enough by itself; without one, the contract is
    // asked for.
    if (e.contract.isEmpty() && e.result.isEmpty() && e.lead.isEmpty())
        return e.remarks.isEmpty() ? fail(GetText(1093), ContractBox) : pass();

    QString contract = TrimSpaces(e.contract);
    // This contract text has no level to check a result against, so it is taken before the
    // contract check, and result and lead are emptied.
    if (contract == GetText(400)) {
        e.contract = contract;
        noScore();
        return pass();
    }
    if (!ValidateContractEntry(contract))
        return fail(GetText(1093), ContractBox);
    e.contract = contract;

    // The contract check must come first: it puts the level at the front, and the result's range
    // depends on it.
    const int level = int(Val(contract.left(1)));
    const std::optional<QString> result = CheckResultEntry(TrimSpaces(e.result), level, notation);
    if (!result)
        return fail(GetText(1094) + u'\r' + ResultExamples(notation) + u'\r' + GetText(1101),
                    ResultBox);
    e.result = *result;

    QString lead = TrimSpaces(e.lead);
    if (!ValidateLeadCardEntry(lead))
        return fail(GetText(1095), LeadBox);
    e.lead = lead;
    return pass();
}

} // namespace tally
