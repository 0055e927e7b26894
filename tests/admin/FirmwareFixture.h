#pragma once

#include "admin/FirmwareFiles.h"

#include <QString>
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

// Builders of unscrambled firmware files and of scrambled files on disk.
namespace firmware {

// One ".tm2" version entry: its blocks in file order, each filled with (block number + fill).
inline tally::Bytes Tm2Entry(const QString& name, const QString& version,
                             const std::vector<QString>& hardware, const std::vector<int>& blocks,
                             uint8_t fill = 0) {
    tally::Bytes out;
    const auto text = [&out](const QString& t) {
        out.push_back(static_cast<uint8_t>(t.size()));
        for (const QChar c : t)
            out.push_back(static_cast<uint8_t>(c.unicode()));
    };
    text(name);
    text(version);
    for (const QString& h : hardware)
        text(h);
    out.push_back(0);
    for (const int block : blocks) {
        out.push_back(static_cast<uint8_t>(block));
        for (int i = 0; i < tally::kFirmwareBlockSize; ++i)
            out.push_back(static_cast<uint8_t>(block + fill + i));
    }
    out.push_back(255);
    return out;
}

inline tally::Bytes Join(std::initializer_list<tally::Bytes> parts) {
    tally::Bytes out;
    for (const tally::Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One ".tpf" record: the two-byte length and the bytes.
inline tally::Bytes TpfRecord(const tally::Bytes& image) {
    tally::Bytes out(2 + image.size());
    out[0] = static_cast<uint8_t>(image.size() >> 8);
    out[1] = static_cast<uint8_t>(image.size() & 0xFF);
    std::copy(image.begin(), image.end(), out.begin() + 2);
    return out;
}

// Writes the bytes scrambled with the settings' key into a file of the test's folder.
QString WriteScrambled(const QString& name, const tally::Bytes& plain);

} // namespace firmware
