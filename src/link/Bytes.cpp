/*
 * Narrows a number to one wire byte, refusing whatever a byte cannot hold.
 */
#include "link/Bytes.h"

#include "platform/Error.h"

namespace tally {

uint8_t ToWireByte(long value) {
    if (value < 0 || value > 255)
        throw TmError(ErrorNumber::Overflow, QStringLiteral("Overflow"));
    return static_cast<uint8_t>(value);
}

} // namespace tally
