#include "session/intake/RecordSubject.h"

#include "session/LiveSessionState.h"
#include "session/intake/LogOnOffRecord.h"

#include <optional>

namespace tally {

namespace {

QString kindName(const IntakeRecord& record, RecordKind kind) {
    switch (kind) {
    case RecordKind::LogOnOff:
        return IsLogOffRecord(record) ? QStringLiteral("log-off") : QStringLiteral("log-on");
    case RecordKind::PlayerNumber:
        return QStringLiteral("player number");
    case RecordKind::ResultErased:
        return QStringLiteral("erased result");
    case RecordKind::Result:
        return QStringLiteral("result");
    case RecordKind::DealEntered:
        return QStringLiteral("deal");
    case RecordKind::DealErased:
        return QStringLiteral("erased deal");
    case RecordKind::BiddingAndPlay:
        return QStringLiteral("bidding and play");
    case RecordKind::DirectorCall:
        return QStringLiteral("director call");
    default:
        return QStringLiteral("record");
    }
}

// "A5", or the link number where no section has it.
QString tableName(const IntakeRecord& record) {
    const QString letter = record.section == SectionId()
                               ? QString()
                               : RunningSession.SectionTable[record.section].Letter.trimmed();
    if (letter.isEmpty())
        return QStringLiteral("%1 of link number %2")
            .arg(record.table)
            .arg(record.sectionCode.value);
    return letter + QString::number(record.table);
}

// The byte at `position` when the record has it.
std::optional<int> byteAt(const IntakeRecord& record, int position) {
    if (position < 1 || position > record.size())
        return std::nullopt;
    return record.b(position);
}

} // namespace

QString RecordSubject(const IntakeRecord& record, RecordKind kind) {
    const bool packet = record.protocol == WireProtocol::Packet;
    QString subject = kindName(record, kind);
    std::optional<int> round;
    std::optional<int> board;
    switch (kind) {
    case RecordKind::DealEntered:
    case RecordKind::DealErased:
        // A deal names its board and its group, not a table.
        if (const auto number = byteAt(record, 1))
            subject += QStringLiteral(" of board %1").arg(*number & 127);
        if (const auto group = byteAt(record, 2))
            subject += QStringLiteral(", group %1").arg(*group & 127);
        return subject;
    case RecordKind::Result:
    case RecordKind::ResultErased:
        // The byte protocol keeps the round and the board in the low six bits; the packet
        // protocol's board byte carries the restore mark in its top bit.
        round = byteAt(record, packet ? 4 : 3);
        board = byteAt(record, packet ? 5 : 4);
        if (round && !packet)
            *round &= 63;
        if (board)
            *board &= packet ? 127 : 63;
        break;
    case RecordKind::DirectorCall:
        round = byteAt(record, 4);
        break;
    case RecordKind::PlayerNumber:
        if (packet && record.size() == 12 && record.b(4) != 0)
            round = record.b(4);
        break;
    default:
        break;
    }
    subject += QStringLiteral(" of table ") + tableName(record);
    if (round)
        subject += QStringLiteral(", round %1").arg(*round);
    if (board)
        subject += QStringLiteral(", board %1").arg(*board);
    return subject;
}

} // namespace tally
