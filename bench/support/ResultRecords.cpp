/*
 * Writes result lines by walking a Mitchell movement row by row, starting over when the rows run
 * out.
 */
#include "ResultRecords.h"

#include "fixtures/SessionBuilder.h"

#include <QString>

namespace bench {

QByteArray ResultRecordsFile(int count, int tables, int boardsPerRound) {
    const std::vector<tmtest::RoundRow> movement = tmtest::MitchellMovement(tables, boardsPerRound);
    QByteArray lines;
    for (int i = 0; i < count; ++i) {
        const tmtest::RoundRow& row = movement[size_t(i / boardsPerRound) % movement.size()];
        lines += QStringLiteral("%1,48,0,%2,%3,%4,%5,0,0,28,16,101\n")
                     .arg(row.table)
                     .arg(row.round)
                     .arg(row.lowBoard + i % boardsPerRound)
                     .arg(row.nsPair)
                     .arg(row.ewPair)
                     .toLatin1();
    }
    return lines;
}

} // namespace bench
