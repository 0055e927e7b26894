#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace tally {

// A new identifier as 32 upper-case hexadecimal digits; the empty text when none can be made.
QString CreateGUID();

// True for 32 hexadecimal digits, or the 38-character form "{8-4-4-4-12}"; letters in either
// case.
bool IsValidGUID(const QString& text);

// An identifier in the platform's 16-byte layout: a 32-bit number, two 16-bit numbers and
// eight bytes, without gaps.
struct Guid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    std::array<uint8_t, 8> Data4{};

    friend bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16, "a GUID is 16 bytes without gaps");

// Holds one identifier; a new holder holds all zeros.
class GUID_Storage {
public:
    void CopyFromThisPTR(const Guid& source) { m_value = source; }
    void CopyToThisPTR(Guid& destination) const { destination = m_value; }
    void Clear() { m_value = Guid{}; }

private:
    Guid m_value;
};

} // namespace tally
