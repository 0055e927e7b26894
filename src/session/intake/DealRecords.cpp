#include "session/intake/DealRecords.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/ServerServices.h"
#include "session/LiveSessionState.h"
#include "session/intake/IntakeNeighbours.h"

namespace tally {

namespace {

void deleteDeal(SectionId section, int16_t board) {
    for (const char* table : {"HandRecord", "HandEvaluation"})
        OpenSession.SessionDatabase.execute(
            QStringLiteral(R"(DELETE FROM "%1" WHERE "Section"=? AND "Board"=?)")
                .arg(QLatin1String(table)),
            {section.value, board});
}

void insertDeal(SectionId section, int16_t board, const DealHoldings& deal) {
    static const char* const hands[] = {"North", "East", "South", "West"};
    static const char* const suits[] = {"Spades", "Hearts", "Diamonds", "Clubs"};
    QStringList columns = {QStringLiteral(R"("Section")"), QStringLiteral(R"("Board")")};
    db::Params values = {section.value, board};
    for (int hand = 0; hand < 4; ++hand)
        for (int suit = 0; suit < 4; ++suit) {
            columns.append(u'"' + QLatin1String(hands[hand]) + QLatin1String(suits[suit]) + u'"');
            values.append(deal[size_t(hand)][size_t(suit)]);
        }
    OpenSession.SessionDatabase.execute(
        QStringLiteral(R"(INSERT INTO "HandRecord" (%1) VALUES (%2))")
            .arg(columns.join(QStringLiteral(", ")),
                 QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
        values);
}

// "Section A - board 14 Hand record entered"
QString logLine(SectionId section, int16_t board, int text) {
    return GetText(417) + u' ' + RunningSession.SectionTable[section].Letter +
           QStringLiteral(" - ") + GetText(421) + u' ' + QString::number(board) + u' ' +
           GetText(text);
}

// A group that no table has is the record's own failure, as a section that no table has is:
// the file answered, and has no such group.
SectionId sectionOf(int16_t group) {
    SectionId section;
    try {
        section = GetSectionOfGroup(group);
    } catch (const TmError& error) {
        if (error.number() != ErrorNumber::NoCurrentRecord)
            throw;
        throw NeverStorableRecord(
            ErrorNumber::SubscriptOutOfRange,
            QStringLiteral("No table of the session is in group %1").arg(group));
    }
    if (section.value < 1 || section.value > 78)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range: section %1 of group %2")
                          .arg(section.value)
                          .arg(group));
    return section;
}

} // namespace

RecordOutcome HandleDealEnteredRecord(const IntakeRecord& record) {
    return HandleRecord(
        QStringLiteral("HandleDealEnteredRecord"), kDealEnteredStep, false,
        [&](RecordOutcome& outcome) {
            const int16_t board = int16_t(record.b(1));
            const SectionId section = sectionOf(int16_t(record.b(2)));
            record.b(15); // a record too short for its deal fails here
            const int serverType = GetServerType();
            // The deal is b3..b15; a server of type 2 reads it at those places of the record.
            const Bytes dealBytes =
                serverType == 2 ? record.bytes
                                : Bytes(record.bytes.begin() + 2, record.bytes.begin() + 15);
            const DealHoldings deal = DecodeDeal(dealBytes, serverType);
            deleteDeal(section, board);
            insertDeal(section, board, deal);
            outcome.disposition = RecordDisposition::Stored;

            // The log line, the analysis and the deal back to the base station are owed: a
            // kill after the commit leaves them to the next read of the same record.
            outcome.owe(QStringLiteral("program log"),
                        [=](ReadPassState&) { WriteProgramLog(logLine(section, board, 757)); });
            const bool published = IsSectionPublishedToApp(section.value);
            const QString key = QString::number(section.value) + u';' + QString::number(board);
            if (published)
                outcome.appItems.PassHandRecords << key;
            // Published deals are always analysed: the analysis goes with the deal.
            const auto analysed = [published](const ReadPassState& pass) {
                return published || GetAnalyseNewHandrecord() || pass.AppUploadDue;
            };
            outcome.owe(QStringLiteral("analysis"), [=](ReadPassState& pass) {
                if (!analysed(pass))
                    return;
                HandRecordServices::current().evaluate(section, board);
                // Collected once the analysis is stored, so that the item sent is made of it.
                if (published) {
                    PassAppItems analysis;
                    analysis.PassBoardAnalyses << key;
                    CollectAfterCommit(analysis, pass);
                }
            });
            outcome.owe(QStringLiteral("deal to the base station"), [=](ReadPassState& pass) {
                if (!analysed(pass))
                    return;
                QString report;
                HandRecordServices::current().send(section, report, board,
                                                   RunningSession.SectionTable[section].Group);
            });
        });
}

RecordOutcome HandleDealErasedRecord(const IntakeRecord& record) {
    return HandleRecord(QStringLiteral("HandleDealErasedRecord"), kDealErasedStep, false,
                        [&](RecordOutcome& outcome) {
                            const int16_t board = int16_t(record.b(1) & 127);
                            const SectionId section = sectionOf(int16_t(record.b(2) & 127));
                            deleteDeal(section, board);
                            outcome.disposition = RecordDisposition::Stored;
                            outcome.owe(QStringLiteral("program log"), [=](ReadPassState&) {
                                WriteProgramLog(logLine(section, board, 758));
                            });
                        });
}

} // namespace tally
