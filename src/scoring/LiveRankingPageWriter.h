#pragma once

// The markup of the live-ranking page: the fixed frame (script, style and heading) from the
// program's resources, and one ranking table per group and direction. The page goes to its file
// whole or not at all.
//
//   LiveRankingPageWriter page(title);
//   page.addTable("1NS", rankedPairs, 1, true, true);
//   page.save(path);

#include "scoring/PairInfo.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

namespace tally {

class LiveRankingPageWriter {
public:
    explicit LiveRankingPageWriter(QString title) : m_title(std::move(title)) {}

    // One table, its rows in the order of `pairs`. The score column shows the pairs' PairScore
    // by `scoreMethod` (1 match points, 2 IMPs against a datum, 3 and 4 cross-IMPs).
    void addTable(const QString& label, const std::vector<cPairInfo>& pairs, int16_t scoreMethod,
                  bool showPercentage, bool showBoards);

    // The page's lines, frame and tables.
    QStringList lines() const;

    // Writes the page in the code page, beside the file and renamed over it: a browser reloading
    // meanwhile reads the previous page whole, and a failed write keeps it and raises TmError.
    void save(const QString& path) const;

private:
    QString m_title;
    QStringList m_tables;
};

} // namespace tally
