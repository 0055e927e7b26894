#pragma once

// The director's entries in the score-correction dialog, as typed in the current language: the
// tests of a contract, a result and a lead card, and the letter case of typed characters.

#include <QChar>
#include <QString>
#include <optional>

namespace tally {

// The detail boxes of the correction dialog, by number.
enum DetailBox {
    SectionBox,
    TableBox,
    RoundBox,
    BoardBox,
    PairNSBox,
    PairEWBox,
    DeclarerBox,
    DirectionBox,
    ContractBox,
    ResultBox,
    LeadBox,
    RemarksBox,
    DateBox,
    TimeBox
};
constexpr int kDetailBoxes = TimeBox + 1;

// Blanks removed, a contract is a level 1 to 7 (digits that IsValidContractLevel accepts), a
// strain of the current language and no, one or two "x". A passed board is no contract here: the
// dialog tests the word for it first. True when it is well formed, and then `contract` becomes "4 S x", "7 NT xx" or, for
// an undoubled contract, "4 S " (the stored form drops the trailing blank).
bool ValidateContractEntry(QString& contract);

// A lead is empty, "x" (card not recorded), a suit, a suit with a rank 2 to 10 or an honour, or a
// suit with "x". `lead` loses its blanks whether or not it is valid.
bool ValidateLeadCardEntry(QString& lead);

// A trimmed result entry in the given notation (0 relative, 1 total tricks, 2 made level or
// undertricks) for a contract of `level`: the form the box takes when valid, nothing when not.
// A notation outside 0 to 2 is not tested.
std::optional<QString> CheckResultEntry(const QString& result, int level, int notation);

// The examples the result message gives for a notation.
QString ResultExamples(int notation);

// The character that a key typed into a detail box enters, given the box's current text: the
// direction and result boxes take capitals, the contract and lead boxes the case their notation
// needs ("5ntx" typed reads "5NTx"). Boxes other than 7 to 10 keep the character.
QChar DetailBoxKey(int box, const QString& boxText, QChar typed, int language);

// The director's entries of a correction, boxes 4 to 11, as typed in the current language.
struct CorrectionEntries {
    QString pairNS, pairEW, declarer, direction, contract, result, lead, remarks;
};

// An entry the check refuses: its message and the box the director goes back to.
struct EntryFault {
    QString message;
    DetailBox box = PairNSBox;
};

struct CorrectionCheck {
    // The entries as far as the tests got, in the forms they give: the declarer without leading
    // zeros, contract, result and lead normalised, and the three emptied for a passed board or
    // for a remark that needs no contract.
    CorrectionEntries entries;
    std::optional<EntryFault> fault; // the first test that failed, if any
};

// The tests of a correction in their order (pairs, declarer, direction, remarks, contract,
// result in the given notation, lead); the first failure ends them. Reads nothing but the
// entries, the notation and the current language's texts.
CorrectionCheck CheckCorrectionEntries(CorrectionEntries entries, int notation);

} // namespace tally
