#pragma once

// One correction of a stored result: reading the row as the correction dialog shows it, turning
// the checked entries into the stored correction, and writing the row, the identical flagged
// results that the director's validation reaches and the results stamp, in one transaction.

#include "review/ScoreEntry.h"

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

// The texts of the correction dialog's boxes, by DetailBox.
using DetailTexts = std::array<QString, kDetailBoxes>;

// A stored result as the correction dialog shows it.
struct StoredCorrection {
    // The boxes in the current language and notation; date and time in the short local forms.
    DetailTexts boxes;
    // Processed, Processed1 to Processed4 and Erased; a column the file lacks reads false.
    std::array<bool, 6> flags{};
    // SuspiciousContract: 0 none (or no such column), 1 flagged, 2 validated.
    int16_t mark = 0;
    CorrectedRow place;
};

// The result of the given ID on the open session database with its section's letter; nothing
// when the row or its section is gone.
std::optional<StoredCorrection> LoadCorrection(int32_t id);

// The checked entries (CheckCorrectionEntries) as they are stored: English notation, numbers as
// the columns take them (a pair or declarer that holds no number raises the type mismatch), the
// ticks as given, and the forwarding flags that a partner instance needs.
CorrectionRecord CorrectionFromEntries(int32_t id, const CorrectionEntries& entries,
                                       const std::array<bool, 5>& processed,
                                       std::optional<bool> contractValid, const QDateTime& when);

// Saves the correction on the open session database. The flagged twins are matched against the
// row as stored before the correction; the results stamp is renewed over the corrected rows.
// Nothing, and nothing written, when the row is gone. Any failure undoes all of it and reaches
// the caller.
std::optional<CorrectedRow> SaveCorrection(const CorrectionRecord& record);

} // namespace tally
