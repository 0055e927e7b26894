/*
 * Checks the reading of firmware files in three steps: the scrambling with its key from the
 * settings, the version entries, and the length-prefixed records. Well-formed input is built with
 * the fixture's helpers and must come back with the same contents. Malformed input must give no
 * result at all, not a partial one.
 */
#include "FirmwareFixture.h"
#include "support/TestHarness.h"

#include "common/Settings.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

using namespace tally;
using firmware::Tm2Entry;
using firmware::TpfRecord;

namespace {

// A malformed file, with the label printed when the parser accepts it.
struct Bad {
    const char* what;
    Bytes bytes;
};

TEST(FirmwareFilesTest, ScrambledFilesRoundTripWithTheSettingsKey) {
    for (const char* key :
         {"ScrambleSeed", "ScrambleShortShift", "ScrambleLongShift", "ScrambleMultiple"})
        SettingsStore::save(kSettingsApp, "Firmware", key, "2");
    // The long shift differs from the other constants, so a key that mixed it up with one of them
    // would fail below.
    SettingsStore::save(kSettingsApp, "Firmware", "ScrambleLongShift", "6");
    const FirmwareScrambleKey key = FirmwareScrambleKey::fromSettings();
    EXPECT_EQ(key.initialState, 2);
    EXPECT_EQ(key.shortShift, 2);
    EXPECT_EQ(key.longShift, 6);
    EXPECT_EQ(key.multiple, 2);

    const Bytes plain{0, 1, 2, 255, 128, 7, 7, 7};
    const Bytes file = ScrambleFirmware(plain, 0x11, 0x22, key);
    // The two bytes passed beside the data lead the file, so 8 plain bytes make 10.
    ASSERT_EQ(file.size(), plain.size() + 2);
    EXPECT_NE(Bytes(file.begin() + 2, file.end()), plain);
    EXPECT_EQ(DescrambleFirmware(file, key), plain);
    // The key stream depends on every constant.
    EXPECT_NE(DescrambleFirmware(file, FirmwareScrambleKey{}), plain);
    // Two bytes are only the lead with no data, which is refused; a third byte is the shortest
    // content accepted.
    EXPECT_EQ(DescrambleFirmware({1, 2}, key), std::nullopt);
    EXPECT_EQ(DescrambleFirmware({1, 2, 3}, key)->size(), 1u);
}

TEST(FirmwareFilesTest, Tm2Entries) {
    // Blocks 0, 1, 2 and 5 give a count of 4 but a last block of 5, so the count can't serve as an
    // upper bound for the block numbers.
    const auto one = ParseFirmwareVersions(Tm2Entry("TM2", "1.4", {"2.0", "2.1"}, {0, 1, 2, 5}));
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    const VersionEntry& entry = one->front();
    EXPECT_EQ(entry.name, "TM2");
    EXPECT_EQ(entry.version, "1.4");
    EXPECT_EQ(entry.hardware, "2.0, 2.1");
    EXPECT_EQ(entry.blockCount, 4);
    EXPECT_EQ(entry.lastBlock, 5);
    EXPECT_TRUE(entry.present[5]);
    EXPECT_FALSE(entry.present[3]);
    EXPECT_EQ(entry.blocks[5][0], 5);

    // Block 63 is accepted here and 64 is refused below, which fixes the upper limit.
    const auto three = ParseFirmwareVersions(
        firmware::Join({Tm2Entry("A", "1", {"1"}, {0}), Tm2Entry("B", "2", {"2"}, {3, 1}),
                        Tm2Entry("C", "3", {"3"}, {63})}));
    ASSERT_TRUE(three);
    ASSERT_EQ(three->size(), 3u);
    EXPECT_EQ((*three)[1].lastBlock, 1); // out of order: the block read last
    EXPECT_TRUE((*three)[1].present[3]);
    EXPECT_EQ((*three)[2].name, "C");

    Bytes cut = Tm2Entry("A", "1", {"1"}, {0});
    // Ten bytes less leave the entry's start intact but its end missing.
    cut.resize(cut.size() - 10);
    const Bad bad[] = {
        {"block 64", Tm2Entry("A", "1", {"1"}, {64})},
        {"runs past the end", cut},
        {"no end marker",
         [] {
             Bytes b = Tm2Entry("A", "1", {"1"}, {0});
             b.pop_back();
             return b;
         }()},
        {"a name longer than the file", Bytes{200, 'x'}},
    };
    for (const Bad& b : bad)
        EXPECT_FALSE(ParseFirmwareVersions(b.bytes)) << b.what;
}

TEST(FirmwareFilesTest, TpfRecords) {
    const auto records =
        SplitFirmwareRecords(firmware::Join({TpfRecord({0x10, 0x10, 1}), TpfRecord({0x20, 0x21})}));
    // The records differ in length, so the second is found only if the first one's length is read
    // correctly.
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[1], (Bytes{0x20, 0x21}));

    const Bad bad[] = {
        {"length byte 128", Bytes{128, 0}},
        {"record past the end", Bytes{0, 5, 1, 2}},
        {"one byte after the last record", firmware::Join({TpfRecord({1}), Bytes(1, 0)})},
    };
    // In the last case a valid record comes first, yet the whole file is refused.
    for (const Bad& b : bad)
        EXPECT_FALSE(SplitFirmwareRecords(b.bytes)) << b.what;
}

} // namespace
