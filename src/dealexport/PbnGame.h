#pragma once

// One game of a PBN file as the exports collect it, and the writer of a file of games.

#include <QString>
#include <array>
#include <vector>

namespace tally {

struct cPBNTags {
    cPBNTags();

    QString EventName, EventSite, EventDate, BoardNumber;
    QString North, East, South, West;
    QString Dealer, Vulnerable, Deal, Scoring, Declarer, Contract, Result;
    QString Auction; // empty: no auction, written as "?"
    QString AuctionLine;
    QString Play; // empty: no play section
    // [trick 0..12][column]: column 0 is the opening leader, then clockwise; "-" for no card.
    std::array<std::array<QString, 4>, 13> PlayLines;
    QString DoubleDummyTricks;
    // [declarer N E S W][denomination S H D C NT]: tricks as decimal text, empty when unknown.
    std::array<std::array<QString, 5>, 4> OptimumResultTable;
};

// The games as PBN text: Windows-1252, CR LF, no header; no games give an empty file. The file
// is replaced as a whole; TmError naming the file when it cannot be written.
void WritePBNFile(const QString& path, const std::vector<cPBNTags>& games);

// The same text, without the file.
QByteArray PbnFileBytes(const std::vector<cPBNTags>& games);

} // namespace tally
