#include "session/intake/RecordSubject.h"

#include "common/Texts.h"
#include "session/LiveSessionState.h"
#include "session/ReportLines.h"
#include "session/intake/LogOnOffRecord.h"

#include <optional>

namespace tally {

namespace {

// The texts table's words for the parts of a record.
constexpr int kResultText = 412;
constexpr int kTableText = 418;
constexpr int kRoundText = 419;
constexpr int kBoardText = 421;
constexpr int kResultErasedText = 441;
constexpr int kPlayerNumberText = 719;
constexpr int kDealEnteredText = 757;
constexpr int kDealErasedText = 758;
constexpr int kDirectorCallText = 776;

bool inEnglish() {
    return GetLanguage() == English;
}

// English ties the kind to its parts with "of"; the table has no such word, so the other
// languages list the parts after the kind: "Ergebnis, Tisch A5, Runde 2, Board 7".
QString kindAndParts(const QString& kind, const QString& firstPart) {
    return kind + (inEnglish() ? QStringLiteral(" of ") : QStringLiteral(", ")) + firstPart;
}

// The kind's name: English as it always read; in the other languages the table's words where it
// has them (a log-on, a bidding and play record have none and keep their English name).
QString kindName(const IntakeRecord& record, RecordKind kind) {
    const auto named = [](const char* english, int textId) {
        return inEnglish() ? QString::fromLatin1(english) : GetText(textId);
    };
    switch (kind) {
    case RecordKind::LogOnOff:
        return IsLogOffRecord(record) ? QStringLiteral("log-off") : QStringLiteral("log-on");
    case RecordKind::PlayerNumber:
        return named("player number", kPlayerNumberText);
    case RecordKind::ResultErased:
        return named("erased result", kResultErasedText);
    case RecordKind::Result:
        return named("result", kResultText);
    case RecordKind::DealEntered:
        return named("deal", kDealEnteredText);
    case RecordKind::DealErased:
        return named("erased deal", kDealErasedText);
    case RecordKind::BiddingAndPlay:
        return QStringLiteral("bidding and play");
    case RecordKind::DirectorCall:
        return named("director call", kDirectorCallText);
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
        return (inEnglish() ? QStringLiteral("%1 of link number %2")
                            : QStringLiteral("%1 (link number %2)"))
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
            subject =
                kindAndParts(subject, WordAndNumber(kBoardText, QString::number(*number & 127)));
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
    subject = kindAndParts(subject, WordAndNumber(kTableText, tableName(record)));
    if (round)
        subject += QStringLiteral(", ") + WordAndNumber(kRoundText, QString::number(*round));
    if (board)
        subject += QStringLiteral(", ") + WordAndNumber(kBoardText, QString::number(*board));
    return subject;
}

} // namespace tally
