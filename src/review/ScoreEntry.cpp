#include "review/ScoreEntry.h"

#include "common/Texts.h"
#include "platform/VbHelpers.h"

#include <QRegularExpression>

namespace tally {

namespace {

enum DetailBox { DirectionBox = 7, ContractBox = 8, ResultBox = 9, LeadBox = 10 };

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

bool isWholeNumber(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

} // namespace

bool ValidateContractEntry(QString& contract) {
    const QString text = withoutBlanks(contract);
    qsizetype strainStart = 0;
    while (strainStart < text.size() && text[strainStart].isDigit())
        ++strainStart;
    qsizetype marksStart = strainStart;
    while (marksStart < text.size() && !isDoubleMark(text[marksStart]))
        ++marksStart;
    const QString level = text.left(strainStart);
    const QString strain = text.mid(strainStart, marksStart - strainStart);
    const QString marks = text.mid(marksStart).toLower();
    bool isNumber = false;
    const int value = level.toInt(&isNumber);
    if (!isNumber || value < 1 || value > 7 || !isAnyText(strain, {429, 430, 431, 432, 433}))
        return false;
    if (!marks.isEmpty() && marks != QLatin1String("x") && marks != QLatin1String("xx"))
        return false;
    contract = level + u' ' + strain + u' ' + marks;
    return true;
}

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
        if (isDoubleMark(typed))
            return u'x';
        return lowerLanguage && length == 1 ? typed.toLower() : typed.toUpper();
    default:
        return typed;
    }
}

} // namespace tally
