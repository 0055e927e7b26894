#pragma once

// The scoring engine: scores the current results of a session database group by group (match
// points with the Neuberg adjustment, IMPs against a datum, cross-IMPs) and ranks the pairs.
// One engine serves one use: construct it on the database, GetNumberOfGroups once, then Process
// and the ranking. It shows nothing: it runs from timers; a board it cannot top is logged.
//
//   cPublish engine(OpenSession.SessionDatabase);
//   engine.GetNumberOfGroups();
//   engine.Process();
//   engine.AssignRankNumbers(group, "NS");

#include "common/AppWire.h"
#include "scoring/PairInfo.h"
#include "scoring/ScoringRows.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace tally::db {
class Database;
}

namespace tally {

class AppRankingItems;
class LiveRankingPageWriter;

class cPublish {
public:
    // Group ids run from 1 to 127 (the group repair puts every table in that range).
    static constexpr int MaxGroups = 127;

    explicit cPublish(db::Database& database) : m_database(database) {}
    cPublish(const cPublish&) = delete;
    cPublish& operator=(const cPublish&) = delete;

    db::Database& myDatabase() const { return m_database; }

    // Loads the groups: their result rows (read once, in board and ID order), board tops and
    // group tops, and registers the pairs of their first rounds. Loading twice raises the
    // error 457 (the groups are there already).
    void GetNumberOfGroups();
    int16_t NumberOfGroups() const { return int16_t(m_groupOrder.size()); }
    // The id of the position-th group found (1 and up); 0 beyond NumberOfGroups. A position
    // outside 1 to MaxGroups raises the subscript error (9).
    int16_t GroupNumber(int position) const;

    // The group's rows, tops and top; an unloaded group raises the error 5.
    const std::vector<ScoreRow>& rsBoards(int16_t group) const;
    const std::vector<BoardTop>& rsTops(int16_t group) const;
    int16_t topMax(int16_t group) const;
    // The group's rows of one board without the results the director validated.
    std::vector<ScoreRow> rsFilteredBoards(int16_t group, int16_t board) const;

    // The group's method: the first ScoringType other than 0 of its sections in section order
    // (1 match points, 2 IMPs against a datum, 3 and 4 cross-IMPs), 0 when none names one.
    // Kept per group id; an id outside 1 to MaxGroups raises the subscript error (9).
    int16_t GetScoreMethodForGroup(int16_t group);
    // The method found for the group earlier; 0 when none was asked for.
    int16_t ScoreMethodOfGroup(int16_t group) const;

    int16_t ScoreMethod() const { return m_scoreMethod; }
    void setScoreMethod(int16_t method) { m_scoreMethod = method; }

    // Scores every loaded group in load order.
    void Process();
    // Scores one loaded group.
    void ProcessAllScores(int16_t group);

    // Ranks the group's pairs of the direction ("NS", "EW", or empty for one winner) by the
    // current ScoreMethod: 1, 2, ... without gaps; equal scores keep the order of colPairs.
    void AssignRankNumbers(int16_t group, const QString& direction);

    // Writes the live-ranking page "Export/Liveranking.html" of the data folder from the scored
    // pairs, one table per group and direction, and sets each pair's PairScore. The first call
    // of a program run opens the page in the browser unless a window shows it already. A
    // failure to write keeps the previous page and raises TmError.
    void PubliceerTussenstand(bool showPercentage, bool showBoards);

    // What the app shows of one session (by GUID): ranks for the pairs of its groups, then one
    // item per pair, and one per pair and board (every board, or the changed ones only).
    void AddRankingToCollection(const QString& strGUID);
    AppItemList GetAppRankingsCollection(const QString& strZittingGUID) const;
    AppItemList GetBoardPercentagesCollection(const QString& strZittingGUID,
                                              bool booAllBoards) const;

    PairCollection& colPairs() { return m_pairs; }
    const PairCollection& colPairs() const { return m_pairs; }
    const std::vector<cBoardResult>& colBoardResults() const { return m_boardResults; }

private:
    struct FirstRounds;
    // Registers the pairs that sit in the section's first round, named from PlayerNumbers.
    void GetPairNames(int16_t group, int16_t section, const FirstRounds& firstRounds);

    struct Group {
        std::vector<int16_t> sections;
        std::vector<ScoreRow> rows;
        std::vector<BoardTop> tops;
        int16_t top = 0;
    };
    // What the engine asks once about a section.
    struct SectionFacts {
        QString letter;
        QString guid;
        bool oneWinner = false;
    };
    // One scored row's values for its two pairs; `comparisons` is n of the IMP methods.
    struct RowValues {
        double ns = 0;
        double ew = 0;
        int comparisons = 0;
    };
    void recordRow(int16_t group, int16_t method, int16_t crossImpMethod, const ScoreRow& row,
                   RowValues values);

    void WriteLiveRankingPage(const QString& path, const QString& title, bool showPercentage,
                              bool showBoards);
    // One table of the page, scored by the current ScoreMethod.
    void WriteRankingTable(const QString& label, const std::vector<cPairInfo>& pairs,
                           LiveRankingPageWriter& page, bool showPercentage, bool showBoards) const;
    // The method found earlier for the group of the section (0 when none was).
    int16_t methodOfSectionGroup(int16_t section) const;
    // The app item builder, its scores by the methods found earlier.
    AppRankingItems appItems() const;

    const Group& group(int16_t id) const;
    const SectionFacts& sectionFacts(int16_t section);
    // The key a pair is shown under: the section's letters, the pair number and the direction
    // unless the section has one winner. The pairs collection files a pair under its section
    // and this key.
    QString pairKey(int16_t section, int pair, const QString& direction);
    void AddPairInfo(int16_t group, int16_t section, int32_t pair, const QString& firstName,
                     const QString& secondName, const QString& direction);

    db::Database& m_database;
    std::vector<int16_t> m_groupOrder;
    std::map<int16_t, Group> m_groups;
    std::array<int16_t, MaxGroups> m_groupMethods{};
    QHash<int16_t, SectionFacts> m_sections;
    int16_t m_scoreMethod = 0;
    PairCollection m_pairs;
    std::vector<cBoardResult> m_boardResults;
    QString m_exportFolder;
};

} // namespace tally
