// The terminals of the loaded tables at play: they log on, enter a result for every board of
// their rounds and log off, each step as the records a real base station queues for it.

#include "basestation/BaseStation.h"

#include <array>

namespace tally::sim {

namespace {

// Results that vary from board to board: contract, result and declarer.
struct PlayedResult {
    const char* contract;
    const char* result;
    bool northSouthDeclares;
};
constexpr std::array<PlayedResult, 6> kResults{{{"4 H", "=", true},
                                                {"3 NT", "+1", false},
                                                {"2 S", "-1", true},
                                                {"5 D x", "-2", false},
                                                {"1 NT", "+2", true},
                                                {"PASS", "", true}}};

constexpr uint8_t kLogOffBit = 0x80;  // byte protocol: bit 7 of the second address byte
constexpr uint8_t kLogOffKind = 0x10; // packet protocol: kind 1 in the high nibble
constexpr uint8_t kResultKind = 0x30; // packet protocol: kind 3

} // namespace

// Moves every active table that has rounds one step on: playStep 0 logs on, 1 to the number of
// rounds plays that round, and rounds + 1 logs off, after which the table is passed over. With 3
// rounds that is steps 0 to 4. Command 4 calls this when it finds the queue empty and still
// answers done, so the new records are fetched by later read requests.
void BaseStation::playNextStep() {
    const WireProtocol wire = protocol();
    const bool packet = wire == WireProtocol::Packet;
    for (auto& [key, table] : m_memory.tables) {
        const int rounds = static_cast<int>(table.rounds.size());
        // Skipping leaves playStep as it is, so a table still waiting for its rounds logs on when
        // they have arrived.
        if (!table.active || rounds == 0 || table.playStep > rounds + 1)
            continue;
        const auto [sectionCode, tableNumber] = key;
        const Bytes address = EncodeTableAddress(sectionCode, tableNumber, wire);
        if (table.playStep == 0 || table.playStep == rounds + 1) {
            const bool off = table.playStep > 0;
            Bytes record = address;
            if (off)
                record[1] |= packet ? kLogOffKind : kLogOffBit;
            table.loggedOn = !off;
            queueRecord(record);
        } else {
            // Steps count positions in the ordered map, not round numbers: with rounds 2 and 5
            // stored, step 2 plays round 5.
            auto round = std::next(table.rounds.begin(), table.playStep - 1);
            const int roundNumber = round->first;
            const PairNumbers pairs = round->second.pairs;
            const PairBytes pairBytes = SplitHighParts(pairs.ns, pairs.ew, wire);
            for (const uint8_t board : round->second.boards) {
                // Board 5 in round 2 gives (5 + 2) % 6 = 1, so 3 NT +1 by East-West; the same
                // board gets another result in the next round.
                const PlayedResult& played = kResults[(board + roundNumber) % kResults.size()];
                const bool seats = serverType() >= 1;
                ScoreTexts score{
                    QLatin1String(played.contract), QLatin1String(played.result), {}, {}, {}};
                score.direction =
                    played.northSouthDeclares ? (seats ? "N" : "NS") : (seats ? "E" : "EW");
                const int declarer = played.northSouthDeclares ? pairs.ns : pairs.ew;
                const ScoreBytes bytes = EncodeScore(score, declarer, pairs.ns, serverType());
                // Kept under the full board number, so that command 16 reports the same result
                // bytes as the queued record.
                round->second.scores[board] = bytes;
                Bytes record = address;
                if (packet) {
                    record[1] |= kResultKind;
                    record.insert(record.end(), {static_cast<uint8_t>(roundNumber), board,
                                                 pairBytes.nsLow, pairBytes.ewLow, pairBytes.shared,
                                                 0, bytes.contract, bytes.result, bytes.lead});
                } else {
                    // Round and board are cut to six bits here: board 70 goes out as 6, though its
                    // score is stored under 70.
                    record.insert(record.end(), {static_cast<uint8_t>(roundNumber & 63),
                                                 static_cast<uint8_t>(board & 63), pairBytes.nsLow,
                                                 pairBytes.ewLow, pairBytes.shared, bytes.contract,
                                                 bytes.result});
                    if (serverType() != 0)
                        record.push_back(bytes.lead);
                }
                queueRecord(record);
            }
        }
        ++table.playStep;
    }
}

} // namespace tally::sim
