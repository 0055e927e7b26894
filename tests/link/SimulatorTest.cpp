// The simulator's own answers: the state model the link's callers are tested against.

#include "LinkFixture.h"

#include "basestation/FaultOption.h"
#include "link/CommandExchange.h"
#include "link/WireEncodings.h"
#include "support/TestHarness.h"

#include <gmock/gmock.h>
#include <stdexcept>

using namespace tally;

namespace {

using Simulator = LinkTest;

// Sends the command through the real exchange and drops any data in the reply, for checks that
// need the response code alone.
int code(const Bytes& command) {
    return ExecuteServerCommand(command).responseCode;
}

// The address goes in right after the command code, so the command needs at least that one byte.
// Its length follows the protocol in use: {5} for section 2, table 300 becomes {5, 44, 1, 1} in
// packets and {5, 10, 44} in the byte layout.
Bytes withTable(Bytes command, int section, int table) {
    const Bytes address = EncodeTableAddress(section, table);
    command.insert(command.begin() + 1, address.begin(), address.end());
    return command;
}

} // namespace

TEST_F(Simulator, TheReadRequestPeeksAndTheAcknowledgeRemoves) {
    station().queueRecord({1, 2});
    station().queueRecord({3});
    // More than one response can carry is refused when queued.
    EXPECT_THROW(station().queueRecord(Bytes(63, 1)), std::invalid_argument);
    EXPECT_EQ(ExecuteServerCommand({4}).data, (Bytes{1, 2}));
    EXPECT_EQ(ExecuteServerCommand({4}).data, (Bytes{1, 2}));
    // Command 22 drops the record at the head of the queue; until then command 4 returns the same
    // one again.
    EXPECT_EQ(code({22}), 7);
    EXPECT_THAT(ExecuteServerCommand({4}).data, testing::ElementsAre(3));
    EXPECT_EQ(code({22}), 7);
    EXPECT_EQ(code({4}), 7); // nothing queued
}

TEST_F(Simulator, TablesPerSectionInBothLayouts) {
    for (const bool packet : {true, false}) {
        SCOPED_TRACE(packet ? "packet" : "byte");
        sim::StationOptions options;
        options.packetProtocol = packet;
        options.tableCapacity = 2;
        useStation(options);
        EXPECT_EQ(code(withTable({5}, 2, 300)), 7);
        // A table already held is answered with 9 and takes up no room, so the next one still fits
        // the capacity of 2.
        EXPECT_EQ(code(withTable({5}, 2, 300)), 9);
        EXPECT_EQ(code(withTable({5}, 1, 4)), 7);
        EXPECT_EQ(code(withTable({5}, 1, 5)), 8); // memory full

        // Index 0 gives section 1, table 4, although it was added second: the tables are indexed
        // in address order. The code is 64 plus the length of the address, 3 or 2 bytes.
        const CommandReply first = ExecuteServerCommand({7, 0});
        EXPECT_EQ(first.responseCode, packet ? 67 : 66);
        EXPECT_EQ(DecodeTableAddress(first.data), (TableAddress{1, 4}));
        // Two tables are held, so index 2 is just past the end.
        EXPECT_EQ(code({7, 2}), 10);

        // This is round 3 with the pair bytes 44, 17 and 16. They join to pairs 300 and 17 in the
        // packet layout but to 108 and 17 in the byte layout, hence the comparison through
        // JoinHighParts.
        EXPECT_EQ(code(withTable({14, 3, 44, 17, 16, 0, 1, 2}, 2, 300)), 7);
        const auto& round = station().tables()[std::pair(2, 300)].rounds[3];
        EXPECT_EQ(round.pairs, JoinHighParts(44, 17, 16));
        EXPECT_EQ(code(withTable({15, 4}, 2, 300)), 13);
        // Clearing from round 1 takes round 3 with it, while 4 above found nothing to clear. The
        // reference taken to round 3 must not be used after this.
        EXPECT_EQ(code(withTable({15, 1}, 2, 300)), 7);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // argument.
        EXPECT_TRUE((station().tables()[{2, 300}].rounds.empty()));

        EXPECT_EQ(code(withTable({11}, 1, 4)), 15); // not logged on
        EXPECT_EQ(code(withTable({6}, 1, 4)), 7);
        EXPECT_EQ(code(withTable({6}, 1, 4)), 10);
        EXPECT_EQ(code({3}), 7);
        EXPECT_TRUE(station().tables().empty());
    }
}

TEST_F(Simulator, FirmwareReplyCarriesTheTextAndProtocolLevel) {
    struct Case {
        const char* firmware;
        int level;
        Bytes reply;
    };
    // The protocol level is the third byte, so firmware 2.0, which has no third number, sends a 0
    // to hold that place.
    const Case cases[] = {
        {"a2.1", -1, {0x25}}, {"1.2.7", 5, {0x02, 7, 5}}, {"2.0", 4, {0x04, 0, 4}}};
    for (const Case& c : cases) {
        sim::StationOptions options;
        options.firmware = c.firmware;
        options.protocolLevel = c.level;
        useStation(options);
        EXPECT_EQ(ExecuteServerCommand({0}).data, c.reply) << c.firmware;
    }
    sim::StationOptions bad;
    bad.firmware = "x";
    EXPECT_THROW(sim::BaseStation{bad}, std::invalid_argument);
}

TEST_F(Simulator, UnknownCommandsAndAddedOnes) {
    EXPECT_EQ(code({2}), sim::kUnknownCommand); // there is no command 2
    // The handler gets the whole command, code included, so {2, 9} counts as 2 bytes. Code 65 is
    // 64 plus the one data byte returned.
    station().setCommand(2, [](sim::BaseStation&, const Bytes& command) {
        return sim::Reply{65, {static_cast<uint8_t>(command.size())}};
    });
    EXPECT_THAT(ExecuteServerCommand({2, 9}).data, testing::ElementsAre(2));
    EXPECT_EQ(code(withTable({5}, 1, 1)), 7);
    EXPECT_EQ(code({10, 1}), sim::kUnknownCommand); // too short for its address
}

TEST(FaultOption, ParsesTheExecutablesFaultOptions) {
    // The form is kind, "@" and the byte position, then an optional "x" with a count and "=" with
    // a value.
    const sim::Fault fault = sim::ParseFault("replace@3x70=5");
    EXPECT_EQ(fault.kind, sim::FaultKind::ReplaceAnswer);
    EXPECT_EQ(fault.atByte, 3);
    EXPECT_EQ(fault.count, 70);
    EXPECT_EQ(fault.value, 5);
    EXPECT_EQ(sim::ParseFault("gone@1").kind, sim::FaultKind::PortGone);
    // In turn: no position, a position below 1, an unknown kind, and a value that does not fit a
    // byte.
    for (const char* bad : {"drop", "drop@0", "lose@1", "respond@1=256"})
        EXPECT_THROW(sim::ParseFault(bad), std::invalid_argument) << bad;
    EXPECT_EQ(sim::ParseByteList("16, 65,3"), (Bytes{16, 65, 3}));
    EXPECT_THROW(sim::ParseByteList("1,300"), std::invalid_argument);
}

TEST(FaultOption, ARecordsFileQueuesOneRecordALineAndNamesABadLine) {
    const QString path = tmtest::tempRoot() + "/records.txt";
    tmtest::writeTextFile(path, "5,48,0\n\n1, 2\n");
    // The blank line is skipped and does not become an empty record.
    EXPECT_EQ(sim::ReadRecordFile(path), (std::vector<Bytes>{{5, 48, 0}, {1, 2}}));
    tmtest::writeTextFile(path, "5,48,0\n1,300\n");
    try {
        sim::ReadRecordFile(path);
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
        // The message has to lead the user to the bad line, so its text is checked and not just
        // the exception's type.
        EXPECT_NE(std::string(error.what()).find("line 2"), std::string::npos) << error.what();
    }
    EXPECT_THROW(sim::ReadRecordFile(path + ".missing"), std::invalid_argument);
}

TEST_F(Simulator, AtPlayTheTerminalsLogOnEnterEveryBoardAndLogOff) {
    for (const bool packet : {true, false}) {
        SCOPED_TRACE(packet ? "packet" : "byte");
        sim::StationOptions options;
        options.packetProtocol = packet;
        options.firmware = packet ? "1.2.7" : "1.1";
        useStation(options);
        station().setPlaying(true);
        // Section 2, table 3: rounds 1 and 2 with boards 1, 2 and 3, 4; NS 3, EW 70.
        EXPECT_EQ(code(withTable({5}, 2, 3)), 7);
        // Pair 70 does not fit the six low bits of the byte layout and splits into 6 and a high
        // part of 1; in the packet layout it stays whole.
        const PairBytes pairs = SplitHighParts(3, 70);
        const auto round = [&](uint8_t number, Bytes boards) {
            Bytes command = withTable({14, number, pairs.nsLow, pairs.ewLow, pairs.shared}, 2, 3);
            if (packet)
                command.push_back(0);
            command.insert(command.end(), boards.begin(), boards.end());
            return code(command);
        };
        EXPECT_EQ(round(1, {1, 2}), 7);
        EXPECT_EQ(round(2, {3, 4}), 7);
        EXPECT_EQ(code({4}), 7); // not active yet: nobody plays
        EXPECT_EQ(code(withTable({8}, 2, 3)), 7);

        // Each pass drains the queue; the empty read at its end starts the next step.
        QStringList passes;
        for (int pass = 0; pass < 6; ++pass) {
            QStringList records;
            // Code 7 is the reply to an empty queue, so it ends the pass.
            for (CommandReply read = ExecuteServerCommand({4}); read.responseCode != 7;
                 read = ExecuteServerCommand({4})) {
                const Bytes& r = read.data;
                const TableAddress table = DecodeTableAddress(r);
                EXPECT_EQ(table, (TableAddress{2, 3}));
                // The table number leaves the upper half of this byte free, and packets use it for
                // the kind of record: 1 for logging off, 3 for a result. The byte layout marks
                // logging off with bit 7.
                const int kind = packet ? r[1] >> 4 : -1;
                if (r.size() == (packet ? 3u : 2u)) {
                    const bool off = packet ? kind == 1 : (r[1] & 0x80) != 0;
                    records << (off ? "off" : "on");
                } else {
                    // After the address come round, board and three pair bytes. A packet has one
                    // more byte before the score, which puts the score at 9 and not at 8.
                    const size_t at = packet ? 3 : 2;
                    const PairNumbers pair = JoinHighParts(r[at + 2], r[at + 3], r[at + 4]);
                    const size_t score = packet ? 9 : 7;
                    // A base station of server type 0 sends no lead byte.
                    const uint8_t lead = r.size() > score + 2 ? r[score + 2] : 0;
                    const DecodedScore decoded = DecodeResultBytes(
                        pair.ns, pair.ew, r[score], r[score + 1], lead, station().serverType());
                    EXPECT_EQ(pair, (PairNumbers{3, 70}));
                    EXPECT_TRUE(!packet || kind == 3);
                    records << QStringLiteral("%1/%2 %3")
                                   .arg(r[at])
                                   .arg(r[at + 1])
                                   .arg(decoded.texts.contract);
                }
                // Without this acknowledgement the loop would read the same record for ever.
                EXPECT_EQ(code({22}), 7);
            }
            passes << records.join(", ");
        }
        EXPECT_EQ(passes,
                  QStringList({"", "on", "1/1 2 S, 1/2 5 D x", "2/3 PASS, 2/4 4 H", "off", ""}));
        // Acknowledging the records empties the queue but leaves the scores of both boards in the
        // table.
        EXPECT_EQ(station().tables()[std::pair(2, 3)].rounds[1].scores.size(), 2u);
    }
}
