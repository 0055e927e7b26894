#pragma once

// Contract, result, auction and play of one recorded result, as a PBN game shows them.

#include <QString>
#include <array>
#include <vector>

namespace tally {

// The stored contract without spaces in PBN 2.1 form: "Pass", "4S", "4SX", "3NTXX"; empty stays
// empty.
QString PbnContract(const QString& storedContract);

// The tricks declarer took: the level plus 6 plus the stored result ("=", "+1", "-2"); empty for
// a passed-out board or a contract without a level.
QString TricksFromContractResult(const QString& contract, const QString& result);

// One recorded call and the seat ("N", "E", "S", "W") that made it.
struct AuctionCall {
    QString seat;
    QString bid;
};

// The calls in recorded order with every erased row taking back the call before it.
class AuctionRecorder {
public:
    void add(const QString& seat, const QString& bid, bool erased);
    const std::vector<AuctionCall>& calls() const { return m_calls; }
    // The calls separated by single spaces, with one space at the end.
    QString text() const;

private:
    std::vector<AuctionCall> m_calls;
};

// Whether the declarer follows from the auction: the first bid of the contract's strain by the
// partnership that made the last bid of that strain was made by the declarer. Only bids of a
// level 1 to 7 and a strain count; each call's seat is its own. A passed-out contract is true.
bool IsDeclarerFromAuction(const QString& declarer, const QString& contract,
                           const std::vector<AuctionCall>& calls);

// The trick of a card from its counter: 1 to 4 the first, up to 49 to 52 the thirteenth; any
// other counter 0.
int TrickNumberFromCounter(int counter);

// The play table: [trick][column], column 0 the opening leader, then clockwise; "-" for no card.
using PlayTable = std::array<std::array<QString, 4>, 13>;

class PlayRecorder {
public:
    // The leader is the seat of the first card; a seat that is none of N E S W plays no card.
    explicit PlayRecorder(const QString& leader);
    void add(const QString& seat, int counter, const QString& card);
    bool hasLeader() const { return m_leader >= 0; }
    const PlayTable& table() const { return m_table; }

private:
    int m_leader;
    PlayTable m_table;
};

// 0 to 3 for "N", "E", "S", "W"; -1 otherwise.
int SeatIndex(const QString& seat);

} // namespace tally
