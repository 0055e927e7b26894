/*
 * Keeps report layouts in one sorted vector that serves lookup by file name, lookup by position
 * and listing in order. Add finds the insertion place, so nothing is sorted afterwards. Name
 * lookups go through find, and positions that are used to reach an entry go through checkedIndex,
 * which turns them into vector indexes.
 */
#include "reports/CRReportInfo.h"

#include "platform/Error.h"

#include <algorithm>

namespace tally {

namespace {
const QString kSource = QStringLiteral("CRReportInfoCollection");
}

std::vector<CRReportInfoCollection::Keyed>::const_iterator
CRReportInfoCollection::find(const QString& fileName) const {
    // A linear scan that gives end() when nothing matches; "Hands.rpt" finds a key stored as
    // "HANDS.RPT".
    return std::find_if(m_entries.begin(), m_entries.end(), [&fileName](const Keyed& keyed) {
        return keyed.key.compare(fileName, Qt::CaseInsensitive) == 0;
    });
}

std::vector<CRReportInfoCollection::Keyed>::const_iterator
CRReportInfoCollection::existing(const QString& fileName) const {
    // Never gives end(), so Item and Remove can dereference or erase the result directly.
    const auto found = find(fileName);
    if (found == m_entries.end())
        throw TmError(
            ErrorNumber::InvalidArgument,
            QStringLiteral("Invalid procedure call or argument: no report \"%1\"").arg(fileName),
            kSource);
    return found;
}

size_t CRReportInfoCollection::checkedIndex(int position) const {
    // With three entries, position 3 gives index 2, while 0 and 4 raise. The test comes before the
    // cast, so a negative position cannot wrap to a huge index.
    if (position < 1 || position > Count())
        throw TmError(
            ErrorNumber::SubscriptOutOfRange,
            QStringLiteral("Subscript out of range: no report at position %1").arg(position),
            kSource);
    return size_t(position - 1);
}

void CRReportInfoCollection::Add(const Entry& oReportinfo) {
    if (!oReportinfo)
        throw TmError(ErrorNumber::ObjectVariableNotSet, QStringLiteral("Object variable not set"),
                      kSource);
    if (find(oReportinfo->fileName) != m_entries.end())
        throw TmError(ErrorNumber::KeyAlreadyUsed,
                      QStringLiteral("This key is already associated with an element of this "
                                     "collection: %1")
                          .arg(oReportinfo->fileName),
                      kSource);
    const QString description = oReportinfo->Description.toLower();
    // Ordinal comparison of the lower-cased texts: letter case is ignored, accents are not.
    const auto before = std::find_if(m_entries.begin(), m_entries.end(), [&](const Keyed& keyed) {
        // With "Alpha" and "Gamma" stored, "Beta" stops at "Gamma" and goes between them. An equal
        // description compares as 0 and does not stop the search, so the newcomer lands after it.
        return keyed.entry->Description.toLower().compare(description) > 0;
    });
    // Key and place are fixed here: changing the shared entry's fileName or Description later
    // neither renames its key nor moves it.
    m_entries.insert(before, {oReportinfo->fileName, oReportinfo});
}

bool CRReportInfoCollection::TryAdd(const Entry& clsReportInfo) noexcept {
    try {
        Add(clsReportInfo);
        // Add raises for a null entry and for a duplicate key, and both give false. Catching
        // everything matters because an exception leaving a noexcept function ends the program.
        return true;
    } catch (...) {
        return false;
    }
}

bool CRReportInfoCollection::ExistsReport(const QString& fileName) const {
    return find(fileName) != m_entries.end();
}

bool CRReportInfoCollection::ExistsReport(int position) const {
    return position >= 1 && position <= Count();
}

void CRReportInfoCollection::Remove(const QString& fileName) {
    m_entries.erase(existing(fileName));
}

void CRReportInfoCollection::Remove(int position) {
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(checkedIndex(position)));
}

CRReportInfoCollection::Entry CRReportInfoCollection::Item(const QString& fileName) const {
    return existing(fileName)->entry;
}

CRReportInfoCollection::Entry CRReportInfoCollection::Item(int position) const {
    return m_entries[checkedIndex(position)].entry;
}

std::vector<CRReportInfoCollection::Entry> CRReportInfoCollection::NewEnum() const {
    // The caller gets its own list and may add or remove catalogue entries while walking it, but
    // the entries themselves are shared.
    std::vector<Entry> entries;
    for (const Keyed& keyed : m_entries)
        entries.push_back(keyed.entry);
    return entries;
}

} // namespace tally
