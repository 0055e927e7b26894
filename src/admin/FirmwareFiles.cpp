/*
 * Takes the terminals' firmware files from disk to usable blocks or memory images. A file is read
 * whole, unscrambled with a key stream built from the settings and its own first two bytes, then
 * cut up by one of two parsers that share a bounds-checked cursor. Parsing is all or nothing: one
 * bad length, block number or missing byte fails the whole file. Unscrambling itself cannot detect
 * a wrong key.
 */
#include "admin/FirmwareFiles.h"

#include "common/Settings.h"
#include "platform/FileGate.h"

#include <QStringList>

namespace tally {

namespace {

int settingNumber(const SettingKey& key, int fallback, int lowest, int highest) {
    const std::optional<int> value = GetFirmwareScrambleNumber(key);
    return value && *value >= lowest && *value <= highest ? *value : fallback;
}

// A cursor over the unscrambled bytes that fails instead of running past their end.
class ByteReader {
public:
    explicit ByteReader(const Bytes& bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_position >= m_bytes.size(); }
    std::optional<uint8_t> next() {
        if (atEnd())
            return std::nullopt;
        return m_bytes[m_position++];
    }
    std::optional<uint8_t> peek() const {
        if (atEnd())
            return std::nullopt;
        return m_bytes[m_position];
    }
    // One length byte, then that many characters, each byte taken as the character of the same
    // code; length 0 gives an empty text.
    std::optional<QString> text() {
        const auto length = next();
        if (!length || m_bytes.size() - m_position < *length)
            return std::nullopt;
        QString result;
        for (int i = 0; i < *length; ++i)
            result += QChar(m_bytes[m_position++]);
        return result;
    }
    std::optional<Bytes> take(size_t count) {
        if (m_bytes.size() - m_position < count)
            return std::nullopt;
        Bytes part(m_bytes.begin() + static_cast<long>(m_position),
                   m_bytes.begin() + static_cast<long>(m_position + count));
        m_position += count;
        return part;
    }

private:
    const Bytes& m_bytes;
    size_t m_position = 0;
};

constexpr uint8_t kEndOfEntry = 255;

// An entry is name, version, hardware texts ended by a 0, then block numbers each followed by 1536
// bytes, ended by 255.
std::optional<VersionEntry> parseEntry(ByteReader& reader) {
    VersionEntry entry;
    const auto name = reader.text();
    const auto version = reader.text();
    if (!name || !version)
        return std::nullopt;
    entry.name = *name;
    entry.version = *version;
    QStringList hardware;
    // The 0 that ends the list sits where the next text's length would be. Running out of bytes
    // also leaves the loop, and the read after it then fails.
    do {
        const auto item = reader.text();
        if (!item)
            return std::nullopt;
        hardware << *item;
    } while (reader.peek().value_or(0) != 0);
    entry.hardware = hardware.join(QStringLiteral(", "));
    if (!reader.next())
        return std::nullopt; // the 0 that ends the list
    auto block = reader.next();
    while (true) {
        // Checked before it is used as an index. A 255 here fails too, so an entry needs at least
        // one block.
        if (!block || *block >= kFirmwareBlocks)
            return std::nullopt;
        auto data = reader.take(kFirmwareBlockSize);
        if (!data)
            return std::nullopt;
        // A repeated block number replaces the earlier data but is still counted in blockCount.
        entry.present[*block] = true;
        entry.blocks[*block] = std::move(*data);
        ++entry.blockCount;
        entry.lastBlock = *block;
        const auto after = reader.next();
        if (!after)
            return std::nullopt;
        if (*after == kEndOfEntry)
            return entry;
        block = after;
    }
}

} // namespace

FirmwareScrambleKey FirmwareScrambleKey::fromSettings() {
    const FirmwareScrambleKey defaults;
    FirmwareScrambleKey key;
    key.initialState = static_cast<uint8_t>(
        settingNumber(SettingKeys::ScrambleSeed, defaults.initialState, 0, 255));
    key.shortShift = settingNumber(SettingKeys::ScrambleShortShift, defaults.shortShift, 1, 7);
    key.longShift =
        settingNumber(SettingKeys::ScrambleLongShift, defaults.longShift, key.shortShift + 1, 7);
    // Needed when the fallback does not fit: with a short shift of 6 and no long shift set, the
    // default 5 is raised to 7.
    if (key.longShift <= key.shortShift)
        key.longShift = key.shortShift + 1 > 7 ? 7 : key.shortShift + 1;
    key.multiple = settingNumber(SettingKeys::ScrambleMultiple, defaults.multiple, 0, 255);
    return key;
}

uint8_t FirmwareKeyByte(const FirmwareScrambleKey& key, uint8_t oldest, uint8_t middle) {
    // The short shift's freed high bits take the oldest byte's low bits.
    const int rotated = (middle >> key.shortShift) | (oldest << (8 - key.shortShift));
    // With the default key, oldest 0x5A and middle 0x10, rotated is 0xB42, added is 0 + 7 * 90 =
    // 0x276, and the XOR 0x96E is cut to 0x6E.
    const int added = (middle >> key.longShift) + key.multiple * oldest;
    return static_cast<uint8_t>((oldest ^ rotated ^ added) & 0xFF);
}

std::optional<Bytes> DescrambleFirmware(const Bytes& file, const FirmwareScrambleKey& key) {
    if (file.size() < 3)
        return std::nullopt;
    uint8_t oldest = key.initialState;
    uint8_t middle = file[0];
    uint8_t newest = file[1];
    Bytes plain;
    plain.reserve(file.size() - 2);
    for (size_t i = 2; i < file.size(); ++i) {
        const uint8_t k = FirmwareKeyByte(key, oldest, middle);
        plain.push_back(k ^ file[i]);
        // The key byte, not the file or plain byte, is fed back, so both directions walk the same
        // states. It first counts two steps later: the first two key bytes depend only on the key
        // and the two seeds.
        oldest = middle;
        middle = newest;
        newest = k;
    }
    return plain;
}

Bytes ScrambleFirmware(const Bytes& plain, uint8_t seed1, uint8_t seed2,
                       const FirmwareScrambleKey& key) {
    Bytes file{seed1, seed2};
    uint8_t oldest = key.initialState;
    uint8_t middle = seed1;
    uint8_t newest = seed2;
    for (const uint8_t p : plain) {
        const uint8_t k = FirmwareKeyByte(key, oldest, middle);
        file.push_back(k ^ p);
        oldest = middle;
        middle = newest;
        newest = k;
    }
    return file;
}

std::optional<std::vector<VersionEntry>> ParseFirmwareVersions(const Bytes& plain) {
    ByteReader reader(plain);
    std::vector<VersionEntry> entries;
    // Parses before testing for the end, so empty input fails; SplitFirmwareRecords returns an
    // empty list for it.
    do {
        auto entry = parseEntry(reader);
        if (!entry)
            return std::nullopt;
        entries.push_back(std::move(*entry));
    } while (!reader.atEnd());
    return entries;
}

std::optional<std::vector<Bytes>> SplitFirmwareRecords(const Bytes& plain) {
    ByteReader reader(plain);
    std::vector<Bytes> records;
    while (!reader.atEnd()) {
        const auto high = reader.next();
        const auto low = reader.next();
        if (!high || !low || *high >= 128)
            return std::nullopt;
        // Length bytes 1 and 2 mean 1 * 256 + 2 = 258 bytes; the largest record is 127 * 256 + 255
        // = 32767. Length 0 gives an empty record.
        auto record = reader.take(static_cast<size_t>(*high) * 256 + *low);
        if (!record)
            return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

std::optional<Bytes> ReadFirmwareFile(const QString& path) {
    // The program's own open file (the session) is no firmware, and is never read through a
    // descriptor of another's. The director chose the file.
    QByteArray data;
    // A result that counts as true means the read failed.
    if (TryReadFile(path, data, Links::Follow))
        return std::nullopt;
    return Bytes(data.begin(), data.end());
}

std::optional<Bytes> ReadDescrambledFirmware(const QString& path) {
    const std::optional<Bytes> file = ReadFirmwareFile(path);
    if (!file)
        return std::nullopt;
    return DescrambleFirmware(*file, FirmwareScrambleKey::fromSettings());
}

} // namespace tally
