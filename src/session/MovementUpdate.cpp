/*
 * Replaces a table's movement in the base station by a fixed series of commands: out of play,
 * delete, send, adjust the terminal settings, back in play. UpdateTableMovement passes the replies
 * through a FirstFailure, so that later steps can still run while the first failure is what the
 * caller gets. It takes its rounds from SendTableRounds and the starting pairs from
 * GetFirstPairsAtTable, and needs the section table loaded. The report text grows along the way
 * and tells the director how far the update came.
 */
#include "session/MovementUpdate.h"

#include "common/Log.h"
#include "common/Texts.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "platform/Error.h"
#include "session/FirstFailure.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"
#include "session/ReportLines.h"
#include "session/TableLoading.h"
#include "session/TableSettings.h"

namespace tally {

namespace {

// Round codes that carry the scoring-program flag of the terminal settings.
constexpr int16_t kFlagOffset = 256;
// Taking off 256 maps 257 to round 1 and 511 to round 255. The code 256 itself is neither a
// flagged code nor a valid round and is refused.
constexpr int16_t kFirstFlagCode = 257;
constexpr int16_t kLastFlagCode = 511;
// The rounds a one-byte round can carry.
constexpr int16_t kFirstRound = 1;
constexpr int16_t kLastRound = 255;

// The scoring-program flag: bit 4 of byte 9 (counted from 1) of the table's data.
constexpr size_t kFlagByte = 8;
// The mask for bit 4 when bits are counted from 0: 1 << 4 is 16.
constexpr uint8_t kFlagBit = 16;

// The step number tells where the update stopped: 1 is taking the table out of play, 2 deleting
// the rounds, 3 putting it back.
QString updateFailed(const QString& tablePart, int step) {
    return GetText(675) + QLatin1Char(' ') + tablePart + QStringLiteral(": ") +
           ReportFailedWithCode(step) + ReportLineEnd;
}

} // namespace

ScoringProgramFlag ReadScoringProgramFlag(int sectionCode, int16_t table) {
    ScoringProgramFlag result =
        ResultFrom<ScoringProgramFlag>(GetTableInfoCommand(sectionCode, table));
    // Index 8 needs at least nine bytes. A shorter reply leaves the flag empty, which callers must
    // not read as false.
    if (!result.failed() && result.data.size() > kFlagByte)
        result.flag = (result.data[kFlagByte] & kFlagBit) != 0;
    return result;
}

CommandReply UpdateTableMovement(SectionId section, int16_t table, int16_t& fromRound,
                                 QString& report, bool wholeMovement, bool deleteOnly,
                                 bool manual) {
    FirstFailure noted;
    const SectionEntry& entry = RunningSession.SectionTable[section];
    const int code = entry.SectionCode;
    const QString tablePart = ReportTablePart(entry.Letter, table);
    const bool scoringProgramFlag = fromRound >= kFirstFlagCode && fromRound <= kLastFlagCode;
    // fromRound is a reference, so the caller sees the plain round afterwards: 260 comes back as
    // 4.
    if (scoringProgramFlag)
        fromRound = int16_t(fromRound - kFlagOffset);
    if (fromRound < kFirstRound || fromRound > kLastRound) {
        report += GetText(675) + QLatin1Char(' ') + tablePart + QStringLiteral(": ") +
                  ReportFailedWithCode(int(ErrorNumber::Overflow)) + QLatin1Char(' ') +
                  GetText(419) + QLatin1Char(' ') + QString::number(fromRound) + ReportLineEnd;
        // The empty reply carries no link failure, so only the report shows the caller that the
        // round was refused.
        return {};
    }

    // Comes before the deletion, so that the table is not in play while its rounds are missing. If
    // it fails, nothing has been deleted yet.
    if (noted(SetTableActiveCommand(code, table, false)).responseCode != ResponseCode::Done) {
        report += updateFailed(tablePart, 1);
        return noted.failure();
    }
    const CommandReply deleted =
        noted(DeleteRoundsFromCommand(code, table, wholeMovement ? kFirstRound : fromRound));
    const QString deleting = GetText(676) + QLatin1Char(' ') + tablePart + QStringLiteral(": ");
    if (deleted.responseCode == ResponseCode::Done) {
        report += deleting + GetText(616) + ReportLineEnd;
    } else if (deleted.responseCode == ResponseCode::NoRoundData) {
        // Having no rounds to delete is not a failure: the base station is already where the
        // deletion leads, and the new rounds can follow.
        report += deleting + GetText(677) + QLatin1Char(' ') + QString::number(fromRound) +
                  QLatin1Char(' ') + GetText(678) + ReportLineEnd;
    } else {
        report += updateFailed(tablePart, 2);
        return noted.failure();
    }

    const bool packet = StationLink.PacketMode == 1;
    RoundsSent rounds;
    if (!deleteOnly) {
        rounds = SendTableRounds(section, table, report, fromRound, true, wholeMovement, 0);
        noted(rounds);
        // Depends on fromRound and not on wholeMovement, so rebuilding a whole movement from round
        // 5 sends no starting pairs.
        if (fromRound == kFirstRound && packet) {
            const StartingPairs pairs = GetFirstPairsAtTable(section, table);
            // Idle means 999 on both sides.
            if (pairs.NSPair != IdleTablePair || pairs.EWPair != IdleTablePair) {
                MovementInfo movement;
                movement.sectionCode = code;
                movement.table = table;
                movement.nsPair = pairs.NSPair;
                movement.ewPair = pairs.EWPair;
                noted(SendMovementInfoCommand(movement));
            }
        }
    }
    if (packet) {
        const ScoringProgramFlag current = noted(ReadScoringProgramFlag(code, table));
        // Settings are sent only on a known difference. When the flag could not be read, the
        // terminal is left as it is and not reset for nothing.
        if (current.flag && *current.flag != scoringProgramFlag) {
            noted(SendTableSettingsCommand(BuildTableSettings(section, false, scoringProgramFlag),
                                           code, table));
            noted(ResetTerminalCommand(code, table));
        }
    }
    // Also reached when sending rounds or settings failed, since those failures are only noted:
    // the table should not stay out of play because of them.
    if (noted(SetTableActiveCommand(code, table, true)).responseCode != ResponseCode::Done) {
        report += updateFailed(tablePart, 3);
        return noted.failure();
    }
    // A pure deletion ends here, without the line for an updated movement and without a
    // program-log entry.
    if (deleteOnly)
        return noted.failure();
    // Without rounds nothing was updated: the report says what the notice said.
    if (rounds.movementMissing) {
        report += GetText(675) + QLatin1Char(' ') + tablePart + QStringLiteral(": ") +
                  NoMovementText(entry.Letter, table) + ReportLineEnd;
        return noted.failure();
    }

    report += GetText(675) + QLatin1Char(' ') + tablePart + QStringLiteral(": ") + GetText(616) +
              ReportLineEnd;
    // Names the round already lowered by 256, with the counts of rounds and boards that
    // SendTableRounds gave back.
    WriteProgramLog(GetText(417) + QLatin1Char(' ') + tablePart + QLatin1Char(' ') + GetText(679) +
                    QLatin1Char(' ') + QString::number(fromRound) + QStringLiteral(" (") +
                    QString::number(rounds.rounds) + QLatin1Char(' ') + GetText(442) +
                    QStringLiteral(", ") + QString::number(rounds.boards) + QLatin1Char(' ') +
                    GetText(443) + rounds.summary +
                    (manual ? QStringLiteral(", Manual update") : QString()) + QLatin1Char(')'));
    return noted.failure();
}

} // namespace tally
