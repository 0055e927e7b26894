#pragma once

// The terminals' firmware files: both kinds are stored scrambled; ".tm2" files hold version
// entries of 1536-byte blocks for the base station's radio broadcast, ".tpf" files one memory
// image per terminal hardware version for the communication cable.

#include "link/Bytes.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace tally {

// The constants of the key stream that unscrambles the files. They must match the firmware
// files in use, so they are settings (section "Firmware" of the program's settings).
struct FirmwareScrambleKey {
    uint8_t initialState = 0x5A;
    int shortShift = 3; // 1 to 7
    int longShift = 5;  // above the short shift, up to 7
    int multiple = 7;

    static FirmwareScrambleKey fromSettings();
};

// The key byte made from the two older state bytes.
uint8_t FirmwareKeyByte(const FirmwareScrambleKey& key, uint8_t oldest, uint8_t middle);
// The plain bytes of a scrambled file (two bytes fewer than the file); nullopt for a file of
// fewer than three bytes. Scrambling is the same walk with the output fed back, so tests build
// files with ScrambleFirmware.
std::optional<Bytes> DescrambleFirmware(const Bytes& file, const FirmwareScrambleKey& key);
Bytes ScrambleFirmware(const Bytes& plain, uint8_t seed1, uint8_t seed2,
                       const FirmwareScrambleKey& key);

constexpr int kFirmwareBlockSize = 1536;
constexpr int kFirmwareBlocks = 64;

// One version of a ".tm2" file.
struct VersionEntry {
    int lastBlock = 0;  // the block read last, in file order
    int blockCount = 0; // blocks read
    QString name;
    QString version;
    QString hardware; // the hardware versions joined with ", "
    std::array<bool, kFirmwareBlocks> present{};
    std::array<Bytes, kFirmwareBlocks> blocks; // each 1536 bytes where present
};

// The version entries of an unscrambled ".tm2" file; nullopt when a block number is above 63,
// the bytes run out, or nothing follows the file's start.
std::optional<std::vector<VersionEntry>> ParseFirmwareVersions(const Bytes& plain);

// The memory images of an unscrambled ".tpf" file: records of a two-byte length (high byte
// first, below 128) and that many bytes; byte k of a record belongs at address k - 1. nullopt
// for a length byte of 128 or more or a record running past the end.
std::optional<std::vector<Bytes>> SplitFirmwareRecords(const Bytes& plain);

// The whole file; nullopt when it cannot be read.
std::optional<Bytes> ReadFirmwareFile(const QString& path);
// The file read and descrambled with the key of the settings; nullopt when either step fails.
std::optional<Bytes> ReadDescrambledFirmware(const QString& path);

} // namespace tally
