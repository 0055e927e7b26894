#pragma once

// What a scoring run hands out: the pairs with their totals and ranks, and each pair's score on
// each board.

#include "scoring/ExactScore.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace tally {

struct cPairInfo {
    QString Key; // section letter, pair number, "NS"/"EW" unless one-winner
    int16_t GroupId = 0;
    QString GroupDirection; // "NS" or "EW"; empty in a one-winner section
    int16_t SectionId = 0;
    int32_t PairID = 0;
    double PairIMPS = 0;    // match points, IMPs or cross-IMPs so far
    double PairMaxImps = 0; // match-point groups: the group top over the scored boards
    QString PairName;       // "first - second"
    double PairScore = 0;   // the ranking value: per cent for match points, else PairIMPS
    int16_t NbrOfBoards = 0;
    QString SessionGUID;
    int16_t RankNumber = 0;    // 1 for the best of its group and direction; 0 until ranked
    ExactScore ExactIMPS;      // PairIMPS as the exact fraction it is
    ExactScore ExactPairScore; // PairScore as the exact fraction it is; what ranking compares
};

// Adds one board's value to the pair's total, PairIMPS and ExactIMPS alike.
void AddToPairTotal(cPairInfo& pair, const ExactScore& value);
// Sets the pair's ranking value by the method: 1, the per cent of PairMaxImps its total is
// (0 without a top); 2 to 4, its total. False, and nothing set, for any other method.
bool SetRankingValue(cPairInfo& pair, int16_t scoreMethod);

// True when the pair ranks ahead of the other: a higher exact ranking value (ExactPairScore).
// The ranks and the live page both order by it, keeping the order of equal values.
bool RanksAhead(const cPairInfo& pair, const cPairInfo& other);

struct cBoardResult {
    int16_t SectionNumber = 0;
    int16_t PairNumber = 0;
    QString Direction; // "NS" or "EW"; empty in a one-winner section
    int16_t BoardNumber = 0;
    double Result = 0; // a share of the group top, IMPs or cross-IMPs
    int16_t UnusualScore = 0;
};

// The pairs in order of registration, each under its section (SectionId) and key; a second
// pair under a section and key that are taken is dropped. The section keeps two sections
// apart whose keys read alike: the key shows the section's letters, and two sections of a
// file may have the same letters ("A" of two sessions).
class PairCollection {
public:
    // False (and nothing added) when the section and key are taken.
    bool add(cPairInfo pair);
    // The pair of the section under the key; nothing when there is none.
    cPairInfo* find(int16_t section, const QString& key);
    // The pair of the section under the key; the error 5 when there is none.
    cPairInfo& at(int16_t section, const QString& key);
    // The first pair registered under the key, whatever its section; the error 5 when there is
    // none.
    cPairInfo& operator[](const QString& key);
    const std::vector<cPairInfo>& items() const { return m_pairs; }
    std::vector<cPairInfo>& items() { return m_pairs; }
    size_t size() const { return m_pairs.size(); }

private:
    using SectionKey = std::pair<int16_t, QString>;
    std::vector<cPairInfo> m_pairs;
    QHash<SectionKey, size_t> m_index;
    QHash<QString, size_t> m_firstByKey;
};

// A property of a pair by its name ("PairScore", "PairName", ...) as text, numbers in decimal
// with "." as the decimal point and every digit the value has, so that the text reads back as
// the very same number; an unknown name raises the error 438.
QString PairProperty(const cPairInfo& pair, const QString& propertyName);

// The pairs sorted by one property (PairProperty): by the numbers the texts start with ("," read
// as "."; the ranking values come from exact fractions, so equal scores are equal numbers) or
// by the texts' character codes; ascending or descending. Equal values keep their order.
std::vector<cPairInfo> SortItemCollection(const std::vector<cPairInfo>& pairs,
                                          const QString& propertyName, bool compareNumeric = false,
                                          bool ascending = false);

} // namespace tally
