#pragma once

// The app server's items of one session's scoring: one ranking item per pair and one score item
// per pair and board, each score written as its group's scoring method wants it.
//
//   const AppRankingItems build([&](int16_t section) { return methodOfSectionGroup(section); });
//   AppItemList ranks = build.rankings(pairs, sessionGuid);

#include "common/AppWire.h"
#include "scoring/PairInfo.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tally {

class AppRankingItems {
public:
    // The scoring method of a section's group: 1 match points, 2 IMPs against a datum, 3 and 4
    // cross-IMPs, anything else none (the item then carries no score).
    using SectionMethod = std::function<int16_t(int16_t section)>;

    explicit AppRankingItems(SectionMethod methodOfSection)
        : m_methodOfSection(std::move(methodOfSection)) {}

    // One item per pair of the session (by GUID), in the order of `pairs`.
    AppItemList rankings(const std::vector<cPairInfo>& pairs, const QString& sessionGuid) const;
    // One item per board result of the session, of every board or of the changed boards only.
    AppItemList boardPercentages(const std::vector<cBoardResult>& results,
                                 const QString& sessionGuid, bool allBoards) const;

private:
    // An item of the kind for a pair in a section, its first four properties (section, pair,
    // direction, then the rank or board number) and its score filled.
    AppItem scoredItem(AppItemKind kind, int16_t section, int pair, const QString& direction,
                       int number, double percentage, const QString& percentagePicture,
                       double imps) const;

    SectionMethod m_methodOfSection;
};

} // namespace tally
