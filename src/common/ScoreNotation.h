#pragma once

#include <QString>

namespace tally {

// Conversions between the English notation stored in the session database ("PASS", "3 NT x",
// "=", "+1", "H10", "EW", "Not played") and the notation of the current language, and between
// the stored relative results and the result notation chosen for the screen. Pure functions of
// their arguments, the current language and, for results, the result-notation setting.

QString ContractToLocal(const QString& contract);
QString ContractToEnglish(const QString& contract);

QString CardToLocal(const QString& card);
QString CardToEnglish(const QString& card);

// "Not played", "Arbitral score", "Wrong direction", "Invalid value!", "Result erased";
// any other text passes unchanged.
QString SpecialResultToLocal(const QString& text);
QString SpecialResultToEnglish(const QString& text);

// "NS", "EW", "N", "S", "E", "W"; any other text gives the empty text.
QString DirectionToLocal(const QString& direction);
QString DirectionToEnglish(const QString& direction);

// Result notations.
enum ResultNotation : int { RelativeNotation = 0, TotalTricksNotation = 1, AmericanNotation = 2 };

// A stored result ("=", "+1", "-2") in the given notation, for the stored contract (whose first
// character is its level). Numbers that do not fit 16 bits raise the overflow error.
QString ResultToDisplayNotation(const QString& result, const QString& contract, int notation);
// The same in the notation of the setting `ResultTPC`.
QString ResultToDisplayNotation(const QString& result, const QString& contract);

// An entered result in the given notation back to the stored relative form.
QString ResultToRelativeNotation(const QString& result, const QString& contract, int notation);
QString ResultToRelativeNotation(const QString& result, const QString& contract);

} // namespace tally
