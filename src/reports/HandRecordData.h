#pragma once

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace tally::db {
class Database;
}

namespace tally {

// Seats in the order of the tables' columns: North, East, South, West; suits spades, hearts,
// diamonds, clubs; strains those four and notrump.
constexpr int kSeats = 4;
constexpr int kSuits = 4;
constexpr int kStrains = 5;

struct DealAnalysis {
    std::array<std::array<int, kStrains>, kSeats> tricks{}; // by seat, then strain
    std::array<int, kSeats> points{};                       // high-card points by seat
};

// One board of the hand records, as the reports show it.
struct BoardDeal {
    int section = 0;
    QString letter;
    int board = 0;
    // Card letters of "AKQJT98765432" by seat, then suit; empty for a void.
    std::array<std::array<QString, kSuits>, kSeats> holdings;
    std::optional<DealAnalysis> analysis;
};

// The boards of one section (a Section.ID), or of all sections for 0, ordered by section and
// board; a board without a row in HandEvaluation has no analysis.
std::vector<BoardDeal> ReadBoardDeals(db::Database& database, int sectionId);

// The seat that deals a board: 0 North to 3 West.
int DealerOf(int board);
// The vulnerability of a board: 0 none, 1 north-south, 2 east-west, 3 all.
int VulnerabilityOf(int board);

} // namespace tally
