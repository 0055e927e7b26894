#pragma once

// Writing one correction of a stored result: the row, the identical flagged results that the
// director's validation reaches and the results stamp, in one transaction.

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace tally {

// A correction as it is stored: English notation, numbers as the columns hold them.
struct CorrectionRecord {
    int32_t id = 0; // the ReceivedData row, which keeps its ID
    int16_t pairNS = 0;
    int16_t pairEW = 0;
    int16_t declarer = 0;
    QString direction, contract, result, leadCard, remarks;
    // Processed and Processed1 to Processed4; a column the file lacks is left out.
    std::array<bool, 5> processed{};
    // "Contract is valid" when the dialog showed it: ticked, a flagged row (1) becomes validated
    // (2) with its twins; unticked, a validated row is flagged again. Unset: the mark stays.
    std::optional<bool> contractValid;
    QDateTime when; // DateLog and TimeLog
};

// Where the corrected row sits, as stored.
struct CorrectedRow {
    int16_t section = 0;
    int16_t table = 0;
    int16_t round = 0;
    int16_t board = 0;
};

// Saves the correction on the open session database. The flagged twins are matched against the
// row as stored before the correction; the results stamp is renewed over the corrected rows.
// Nothing, and nothing written, when the row is gone. Any failure undoes all of it and reaches
// the caller.
std::optional<CorrectedRow> SaveCorrection(const CorrectionRecord& record);

} // namespace tally
