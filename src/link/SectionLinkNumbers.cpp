/*
 * Gives a link number to the first section that asks for it and words the refusal for the others,
 * whose text depends on whether a holder is named.
 */
#include "link/SectionLinkNumbers.h"

#include "common/Texts.h"
#include "link/WireEncodings.h"

namespace tally {

namespace {

// "refused, the letter "%1" gives the section no number ...", "... that section %2 holds"
constexpr int kNoNumberText = 2782;
constexpr int kNumberHeldText = 2783;

} // namespace

SectionLinkNumbers::Given SectionLinkNumbers::take(int sectionId, const QString& letters) {
    const int code = SectionNumberFromLetters(letters);
    // Usable numbers are 1 to 78, the array's indexes without 0.
    if (code < 1 || code >= int(m_holders.size()))
        return {};
    int& holder = m_holders[size_t(code)];
    // A section that asks again gets its own number again.
    if (holder != 0 && holder != sectionId)
        return {0, holder};
    holder = sectionId;
    return {code, 0};
}

QString WithoutLinkNumberRefusal(const QString& letters, int holder) {
    if (holder == 0)
        return GetText(kNoNumberText).arg(letters);
    return GetText(kNumberHeldText).arg(letters, QString::number(holder));
}

} // namespace tally
