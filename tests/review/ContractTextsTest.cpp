#include "common/Texts.h"
#include "database/MovementCorrections.h"
#include "review/ScoreEntry.h"
#include "scoring/SuspiciousContracts.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;

namespace {

// A played contract is a level of 1 to 7 (tricks beyond six) in one of five strains, undoubled,
// doubled or redoubled; a board that all four players pass has no contract. The stored texts
// are tested loosely (the level at the start, or "PASS"); the director's entry strictly.
TEST(ContractTexts, PlayedContractsAndTheStricterEntryCheck) {
    const struct {
        int language;
        const char* text;
        bool played;       // IsValidContractLevel and IsValidContractText
        const char* entry; // ValidateContractEntry's form, nullptr when it refuses the text
    } cases[] = {
        {English, "1 C", true, "1 C "},
        {English, "2 D", true, "2 D "},
        {English, "3 H", true, "3 H "},
        {English, "6 S", true, "6 S "},
        {English, "7 NT", true, "7 NT "},
        {English, "4 S x", true, "4 S x"},
        {English, "7 NT xx", true, "7 NT xx"},
        {English, "5NTX", true, "5 NT x"},
        {English, " 2 H X X", true, "2 H xx"},
        {English, "4 S xxx", true, nullptr}, // no redouble of a redouble
        {English, "3 nt", true, nullptr},    // strains as the language writes them
        {English, "4 Z", true, nullptr},
        {English, "4", true, nullptr},
        {English, "3 SA", true, nullptr},
        {Dutch, "3 SA", true, "3 SA "},
        {English, "PASS", true, nullptr}, // the dialog takes the passed board before the check
        {English, "pass", false, nullptr},
        {English, "Pass", false, nullptr},
        {English, "0 C", false, nullptr},
        {English, "8 H", false, nullptr},
        {English, "10 S", false, nullptr},
        {English, "-1 S", false, nullptr},
        {English, "NT", false, nullptr},
        {English, "", false, nullptr},
    };
    for (const auto& c : cases) {
        SetLanguage(c.language);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(IsValidContractLevel(text), c.played) << c.text;
        EXPECT_EQ(SuspiciousContracts::IsValidContractText(text), c.played) << c.text;
        QString entry = text;
        EXPECT_EQ(ValidateContractEntry(entry), c.entry != nullptr) << c.text;
        EXPECT_EQ(entry, c.entry ? QString::fromUtf8(c.entry) : text) << c.text;
    }
}

} // namespace
