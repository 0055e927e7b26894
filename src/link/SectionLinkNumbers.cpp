#include "link/SectionLinkNumbers.h"

#include "link/WireEncodings.h"

namespace tally {

SectionLinkNumbers::Given SectionLinkNumbers::take(int sectionId, const QString& letters) {
    const int code = SectionNumberFromLetters(letters);
    if (code < 1 || code >= int(m_holders.size()))
        return {};
    int& holder = m_holders[size_t(code)];
    if (holder != 0 && holder != sectionId)
        return {0, holder};
    holder = sectionId;
    return {code, 0};
}

QString WithoutLinkNumberReason(const QString& letters, int holder) {
    if (holder == 0)
        return QStringLiteral("the letter \"%1\" gives the section no number on the terminals")
            .arg(letters);
    return QStringLiteral("the letter \"%1\" gives the section the number on the terminals that "
                          "section %2 holds")
        .arg(letters, QString::number(holder));
}

} // namespace tally
