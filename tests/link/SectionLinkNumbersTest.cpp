#include "link/SectionLinkNumbers.h"

#include "common/Texts.h"

#include <gtest/gtest.h>

using namespace tally;

// The refusal names the letters as stored (a "%" among them too) and the section that holds
// their number, in the director's language.
TEST(SectionLinkNumbers, TheRefusalNamesTheLettersAndTheHolderInTheLanguage) {
    const struct {
        int language;
        const char* letters;
        int holder;
        const char* refusal;
    } cases[] = {
        {English, "AB", 0,
         "refused, the letter \"AB\" gives the section no number on the terminals"},
        {English, "a", 1,
         "refused, the letter \"a\" gives the section the number on the terminals that section 1 "
         "holds"},
        {German, "%S", 0,
         "abgelehnt, der Buchstabe \"%S\" gibt der Gruppe keine Nummer auf den "
         "Terminals"},
        {Dutch, "a", 2,
         "geweigerd, de letter \"a\" geeft de lijn het nummer op de terminals dat lijn 2 al heeft"},
    };
    for (const auto& c : cases) {
        SetLanguage(c.language);
        EXPECT_EQ(WithoutLinkNumberRefusal(c.letters, c.holder), QString::fromUtf8(c.refusal));
    }
    SetLanguage(English);
}
