/*
 * Turns stored deals into hand-record commands and serves the import dialog's section list, the
 * base-station recovery and the live result intake. All three routes end in SendHandRecords, which
 * reads the HandRecord rows, encodes each deal, appends trick bytes where an evaluation exists and
 * adds its lines to a report string the caller owns. The intake object can also have deals
 * evaluated, so that their evaluation rows exist before the sending. Reading and sending work on
 * the open session's database, whatever database a recovery caller passes in.
 */
#include "handrecords/HandRecordSender.h"

#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/ResultReportWindow.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "common/WaitWindow.h"
#include "database/SessionHandle.h"
#include "database/SessionSections.h"
#include "handrecords/DealAnalysis.h"
#include "handrecords/ImportHelpers.h"
#include "link/CommandSet.h"
#include "link/ServerRecovery.h"
#include "link/ServerServices.h"
#include "platform/Error.h"
#include "platform/LongStep.h"
#include "platform/VbHelpers.h"
#include "platform/WindowWait.h"
#include "session/SectionTable.h"
#include "session/intake/IntakeNeighbours.h"

#include <memory>

namespace tally {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");
constexpr int kAlreadyScoring = 8;
constexpr int kMaxSection = 78;

// The range is checked before the lookup, so letterOf is asked for 1 to 78 only. Text without
// digits becomes 0 through Val and ends in this error too.
QString SectionLetter(int section) {
    if (section < 1 || section > kMaxSection)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range: section ") +
                          QString::number(section));
    return SessionSections::current().letterOf(section);
}

QString NoDealsLine(const QString& letter) {
    return GetText(417) + QLatin1Char(' ') + letter + QStringLiteral(": ") + GetText(726);
}

// A failed request and a reply without a level both count as level 0: the deals still go out, but
// without trick tables.
int ProtocolLevel() {
    const FirmwareReply reply = GetServerFirmwareVersion();
    if (reply.failed())
        return 0;
    return reply.version.protocolLevel.value_or(0);
}

// Done and code 8 have texts of their own; another code is shown as its bare number after text
// 729.
QString ResponseText(int code) {
    if (code == ResponseCode::Done)
        return GetText(616);
    if (code == kAlreadyScoring)
        return GetText(728);
    return GetText(729) + QLatin1Char(' ') + QString::number(code);
}

// The recovery's neighbours as installed before, with the deals sent with their trick tables.
class TrickTableRecovery final : public RecoveryNeighbours {
public:
    // Keeps a reference, not a copy, so the wrapped neighbours must outlive this object.
    explicit TrickTableRecovery(RecoveryNeighbours& inner) : m_inner(inner) {}
    CommandReply loadSelectedTables(db::Database& session) override {
        return m_inner.loadSelectedTables(session);
    }
    CommandReply sendUpdatedPlayerNames(db::Database& session) override {
        return m_inner.sendUpdatedPlayerNames(session);
    }
    // The one call that is not passed on to the wrapped neighbours. The database argument goes
    // unused, since SendSectionHandRecords takes the open session itself.
    CommandReply sendSectionHandRecords(db::Database&, int section, QString& report) override {
        return SendSectionHandRecords(section, report);
    }
    MovementFlags movementFlags(db::Database& session) override {
        return m_inner.movementFlags(session);
    }

private:
    RecoveryNeighbours& m_inner;
};

// The live intake's evaluation: one library object, loaded at the first pass and kept, that
// lets the pass's windows paint while it solves.
class IntakeHandRecords final : public HandRecordServices {
public:
    explicit IntakeHandRecords(DealEvaluatorFactory createEvaluator)
        : m_createEvaluator(std::move(createEvaluator)) {}
    void prepare() override { loaded(); }
    // The count and time are there because EvaluateHands fills them; nothing here reads them.
    void evaluate(SectionId section, int16_t board) override {
        if (DealEvaluator* const evaluator = loaded()) {
            int16_t count = 0;
            QString time;
            evaluator->EvaluateHands(OpenSession.SessionDatabase, count, time, section.value,
                                     board);
        } else {
            HandEval(section.value, board); // writes why the library cannot be had
        }
    }
    void send(SectionId section, QString& report, int16_t board, int16_t group) override {
        // SendHandRecords may overwrite a group of 0, so it gets a local copy. Its reply is
        // dropped: a failed command reaches the caller only as a line in the report.
        int target = group;
        SendHandRecords(section.value, report, board, target);
    }

private:
    // Creates the evaluator on first use and gives the kept one afterwards. When the factory
    // yields nothing the member stays empty, so callers must allow for null and the next call
    // tries again.
    DealEvaluator* loaded() {
        if (!m_evaluator) {
            m_evaluator = m_createEvaluator(nullptr);
            if (!m_evaluator)
                return nullptr;
            // Painting and the timers, not input, as the read pass takes them between records.
            m_evaluator->setYieldHandler(
                [] { WindowWait::yieldOnce(WaitKind::HandRecordSending); });
            // Runs after the yield handler is set, so the handler is already in place for whatever
            // the preparation does.
            m_evaluator->prepare();
        }
        return m_evaluator.get();
    }

    const DealEvaluatorFactory m_createEvaluator;
    std::unique_ptr<DealEvaluator> m_evaluator;
};

} // namespace

// Example for one seat: 9, 7, 10, 6 and 8 tricks in diamonds, clubs, hearts, spades and notrump
// become 3, 1, 4, 0 and 2. Shifted by 0, 3, 6, 9 and 12 bits they add up to 3 + 8 + 256 + 0 + 8192
// = 8459, or 0x210B, stored as 0x0B, 0x21.
Bytes PackDoubleDummyTable(const db::Record& evaluation) {
    // The strains (0 spades .. 4 notrump) in the order of their places in the word, lowest
    // bits first: diamonds, clubs, hearts, spades, notrump.
    static const int strains[] = {2, 3, 1, 0, 4};
    Bytes bytes;
    for (int seat = 0; seat < 4; ++seat) {
        int word = 0;
        for (int place = 0; place < 5; ++place) {
            const QString text = evaluation[TrickField(seat, strains[place])].toText();
            // One unusable field voids the table of all four seats, also those already packed; the
            // result is 8 bytes either way.
            if (!IsNumeric(text))
                return Bytes(8, 0);
            const double tricks = NumberFromText(text);
            // Thirteen tricks give 7, the most three bits can hold. Values outside 7 to 13 become
            // 0, so no strain spills into the bits of the next.
            const int aboveBook = tricks >= 7 && tricks <= 13 ? int(tricks) - 6 : 0;
            word |= aboveBook << (3 * place);
        }
        bytes.push_back(uint8_t(word & 0xFF));
        bytes.push_back(uint8_t(word >> 8));
    }
    return bytes;
}

DealHoldings HoldingsOfRow(const db::Record& deal) {
    DealHoldings holdings;
    for (size_t seat = 0; seat < 4; ++seat)
        for (size_t suit = 0; suit < 4; ++suit)
            holdings[seat][suit] = deal[HoldingField(int(seat), int(suit))].toText();
    return holdings;
}

CommandReply SendHandRecords(int section, QString& report, int board, int& group) {
    db::Database& session = OpenSession.SessionDatabase;
    const QString letter = SectionLetter(section);
    if (!session.hasTable(QStringLiteral("HandRecord"))) {
        report += NoDealsLine(letter) + kLineEnd;
        WriteProgramLog(NoDealsLine(letter));
        return {};
    }
    // The rows are copied and the recordset is closed at the end of the block, before the loop
    // queries evaluations and sends commands.
    std::vector<db::Record> deals;
    {
        db::Recordset rows =
            board == 0 ? session.openForwardOnly(
                             QStringLiteral(R"(SELECT * FROM "HandRecord" WHERE "Section" = ?
                                               ORDER BY "Board")"),
                             {section})
                       : OpenDealRow(session, section, board);
        for (; !rows.eof(); rows.moveNext())
            deals.push_back(rows.record());
    }
    if (deals.empty()) {
        report += NoDealsLine(letter) + kLineEnd;
        return {};
    }
    // Asked once per call, and only when there are deals to send; the answer holds for every deal
    // in the loop.
    const int level = ProtocolLevel();
    const bool withTables = level >= 3 && session.hasTable(QStringLiteral("HandEvaluation"));
    CommandReply firstFailure;
    for (const db::Record& deal : deals) {
        const int dealBoard = deal[QStringLiteral("Board")].toInt32();
        // Two characters at least, never cut: board 123 stays 123.
        QString line = GetText(417) + QLatin1Char(' ') + letter + QStringLiteral(", ") +
                       GetText(421) + QLatin1Char(' ') +
                       QString::number(dealBoard).leftJustified(2, QLatin1Char(' ')) +
                       QStringLiteral(": ");
        Bytes bytes = EncodeDeal(HoldingsOfRow(deal));
        CommandReply sent;
        // No bytes means the deal could not be encoded: it gets text 727 in the report and no
        // command is sent for it.
        if (bytes.empty()) {
            line += GetText(727);
        } else {
            if (withTables) {
                // A deal without an evaluation row goes out with no trick bytes at all, whereas a
                // row with an unusable field adds eight zeros.
                db::Recordset evaluation = OpenAnalysisRow(session, section, dealBoard);
                if (!evaluation.eof()) {
                    const Bytes tricks = PackDoubleDummyTable(evaluation.record());
                    bytes.insert(bytes.end(), tricks.begin(), tricks.end());
                }
            }
            // The first deal that can be sent settles a group of 0. The number stays in the
            // caller's variable and serves the deals that follow.
            if (group == 0)
                group = GetGroupOfSection(int16_t(section));
            sent = SendHandRecordCommand(true, group, dealBoard, bytes);
            line += ResponseText(sent.responseCode);
        }
        report += line + kLineEnd;
        WriteProgramLog(GetText(730) + QLatin1Char(' ') + line);
        // Later failures show in the report and the log only; the caller gets the first one.
        if (sent.failed() && !firstFailure.failed())
            firstFailure = sent;
        if (sent.portDead)
            break; // nothing more gets through
    }
    return firstFailure;
}

// The groups come from the section's rows in Tables. Without such rows nothing is sent, the report
// gets no line and the reply is empty.
CommandReply SendSectionHandRecords(int section, QString& report) {
    std::vector<int> groups;
    {
        db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
            QStringLiteral(R"(SELECT DISTINCT "Group" AS "G" FROM "Tables" WHERE "Section" = ?
                              ORDER BY 1)"),
            {section});
        for (; !rows.eof(); rows.moveNext())
            groups.push_back(rows["G"].toInt32());
    }
    for (int group : groups) {
        if (groups.size() > 1)
            report += QStringLiteral("Group: ") + QString::number(group) + kLineEnd;
        // Board 0 asks for all deals of the section. Within a group a failed deal does not stop
        // the next one, but the groups after it are then skipped.
        const CommandReply sent = SendHandRecords(section, report, 0, group);
        if (sent.failed())
            return sent;
    }
    return {};
}

void SendHandRecordsForSections(QString sections, bool showReport) {
    QString report;
    {
        // The report is shown once the step has ended: the results are read while it stands.
        const LongStep step(StepKind::HandRecordSending);
        const WaitWindowScope waiting{QString()};
        while (!sections.isEmpty()) {
            // With "1,2" the first pass cuts off "1" and leaves "2". The next pass finds no comma,
            // so it takes the rest as the item and clears the list, which ends the loop.
            QString item = SplitOffToken(sections, QLatin1Char(','));
            if (item.isEmpty() && !sections.contains(QLatin1Char(','))) {
                item = sections; // the last number without its comma
                sections.clear();
            }
            const int section = ToInt32(Val(item));
            // A number out of range raises the error here, before anything is sent for it. The
            // sections ahead of it have been sent by then, and the report window does not open.
            const QString text = GetText(730) + QLatin1Char(' ') + GetText(417) + QLatin1Char(' ') +
                                 SectionLetter(section);
            SetLabelCaption(PreparingLabel(), text);
            report += text + kLineEnd;
            // The reply is not looked at, so a section with a failed command does not keep the
            // following ones from being sent.
            SendSectionHandRecords(section, report);
            report += kLineEnd;
        }
    }
    if (showReport)
        ShowResultReport(report, FindMainForm());
}

void InstallHandRecordServices() {
    // Static, because install is given a plain pointer and the object must outlive this call. The
    // neighbours current at the first call are the ones wrapped, hence the order at program start.
    static TrickTableRecovery recovery(RecoveryNeighbours::current());
    RecoveryNeighbours::install(&recovery);
    static const std::unique_ptr<HandRecordServices> intake = MakeIntakeHandRecords();
    HandRecordServices::install(intake.get());
}

std::unique_ptr<HandRecordServices> MakeIntakeHandRecords(DealEvaluatorFactory createEvaluator) {
    return std::make_unique<IntakeHandRecords>(std::move(createEvaluator));
}

} // namespace tally
