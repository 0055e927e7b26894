#include "link/ServerRecovery.h"

#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/ResultReportWindow.h"
#include "common/Texts.h"
#include "common/WaitWindow.h"
#include "database/DatabaseUtilities.h"
#include "database/SavedQueries.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "link/SessionReads.h"
#include "platform/Error.h"

#include <QLabel>

namespace tally {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// The wait window for as long as the recovery sends, closed also when an error ends it.
class WaitWindowScope {
public:
    WaitWindowScope() { ShowPreparing(QString()); }
    ~WaitWindowScope() { HidePreparing(); }
    WaitWindowScope(const WaitWindowScope&) = delete;
    WaitWindowScope& operator=(const WaitWindowScope&) = delete;
};

void redrawMainWindow() {
    if (QWidget* main = FindMainForm())
        main->repaint();
}

// One current result of a table served here.
struct ScoreRow {
    int section = 0;
    int table = 0;
    int round = 0;
    int board = 0;
    int declarer = 0;
    int pairNS = 0;
    ScoreTexts score;
};

// The current result of every board of the tables this computer serves, in the order they were
// stored, through ScoreUpload renewed for this computer's client number and program mode. The
// query lives on this connection only: nothing of it is written into the shared file.
std::vector<ScoreRow> currentResults(db::Database& session) {
    CreateScoreUploadQueries();
    db::Recordset rows =
        session.openForwardOnly(QStringLiteral(R"(SELECT * FROM "ScoreUpload" ORDER BY "ID")"));
    std::vector<ScoreRow> results;
    for (; !rows.eof(); rows.moveNext()) {
        ScoreRow row;
        row.section = rows["Section"].toInt16();
        row.table = rows["Table"].toInt16();
        row.round = rows["Round"].toInt16();
        row.board = rows["Board"].toInt16();
        row.declarer = rows["Declarer"].toInt16();
        row.pairNS = rows["PairNS"].toInt16();
        row.score = {rows["Contract"].toText(), rows["Result"].toText(), rows["LeadCard"].toText(),
                     rows["Remarks"].toText(), rows["NS/EW"].toText()};
        results.push_back(row);
    }
    return results;
}

QString resultLineHead(const QString& letter, const ScoreRow& row) {
    return GetText(417) + QLatin1Char(' ') + letter + QStringLiteral(" - ") + GetText(418) +
           QLatin1Char(' ') + QString::number(row.table) + QStringLiteral(", ") + GetText(419) +
           QLatin1Char(' ') + QString::number(row.round) + QStringLiteral(", ") + GetText(421) +
           QLatin1Char(' ') + QString::number(row.board) + QStringLiteral(": ");
}

// Marks for sending the names of the latest round of every seat of the tables that are
// loaded and served here. One statement: no working table is left behind in the shared file
// whatever happens.
void markLatestNames(db::Database& session) {
    const SqlCondition served = ServedTablesCondition(QStringLiteral(R"(t."ComputerID")"));
    session.execute(QStringLiteral(R"(UPDATE "PlayerNumbers" SET "Updated" = -1
            WHERE "Round" = (SELECT Max(p."Round") FROM "PlayerNumbers" p
                             WHERE p."Section" = "PlayerNumbers"."Section"
                               AND p."Table" = "PlayerNumbers"."Table"
                               AND p."Direction" = "PlayerNumbers"."Direction")
              AND EXISTS (SELECT 1 FROM "Tables" t
                          WHERE t."Section" = "PlayerNumbers"."Section"
                            AND t."Table" = "PlayerNumbers"."Table"
                            AND t."Status" = 1 AND )") +
                        served.sql + QLatin1Char(')'),
                    served.params);
}

std::vector<int> handRecordSections(db::Database& session) {
    std::vector<int> sections;
    if (!TableExists(session, QStringLiteral("HandRecord")))
        return sections;
    db::Recordset rows = session.openForwardOnly(
        QStringLiteral(R"(SELECT DISTINCT "Section" FROM "HandRecord" ORDER BY "Section")"));
    for (; !rows.eof(); rows.moveNext())
        sections.push_back(rows["Section"].toInt16());
    return sections;
}

// What only the packet protocol carries: the names of the latest round of every seat, the
// movement flags and the deals, in that order. Gives the first reply that failed, which ends
// it.
CommandReply sendPacketProtocolExtras(db::Database& session,
                                      const std::map<int, SectionInfo>& sections,
                                      RecoveryNeighbours& neighbours, QString& handRecordReport) {
    if (HasFields(session, QStringLiteral("PlayerNumbers"),
                  {QStringLiteral("Round"), QStringLiteral("Updated")})) {
        markLatestNames(session);
        const CommandReply names = neighbours.sendUpdatedPlayerNames(session);
        if (names.failed())
            return names;
    }
    const MovementFlags flags = neighbours.movementFlags(session);
    const CommandReply movement = SendMovementFlags(flags.pairsMoveAcrossField, flags.ewReturnHome);
    if (movement.failed())
        return movement;
    for (const int handSection : handRecordSections(session)) {
        const auto found = sections.find(handSection);
        handRecordReport += kLineEnd + GetText(730) + QLatin1Char(' ') + GetText(417) +
                            QLatin1Char(' ') +
                            (found == sections.end() ? QString() : found->second.letter) + kLineEnd;
        const CommandReply deals =
            neighbours.sendSectionHandRecords(session, handSection, handRecordReport);
        if (deals.failed())
            return deals;
    }
    return {};
}

} // namespace

RecoveryNeighbours& RecoveryNeighbours::fallback() {
    static PlainRecoveryNeighbours plain;
    return plain;
}

RecoveryOutcome ServerRecovery() {
    db::Database& session = OpenSession.SessionDatabase;
    RecoveryOutcome outcome;
    WriteProgramLog(GetText(684));
    const CommandReply reset = ResetServerWithConfirmation(false);
    if (reset.responseCode != ResponseCode::Done) {
        outcome.reply() = reset;
        return outcome;
    }
    outcome.reset = true;

    RecoveryNeighbours& neighbours = RecoveryNeighbours::current();
    QString refusals;
    QString handRecordReport;
    // Keeps the first failed reply; false from then on.
    const auto goesOn = [&outcome](const CommandReply& reply) {
        if (reply.failed())
            outcome.reply() = reply;
        return !outcome.failed();
    };
    if (goesOn(neighbours.loadSelectedTables(session))) {
        const std::vector<ScoreRow> results = currentResults(session);
        const std::map<int, SectionInfo> sections = ReadSections(session);
        WaitWindowScope wait;
        outcome.results = static_cast<int>(results.size());
        redrawMainWindow();
        const int serverType = GetServerType();

        int number = 0;
        for (const ScoreRow& row : results) {
            if (QLabel* label = PreparingLabel())
                SetLabelCaption(label, GetText(685) + QLatin1Char(' ') + QString::number(++number) +
                                           QLatin1Char(' ') + GetText(686) + QLatin1Char(' ') +
                                           QString::number(outcome.results));
            const auto section = sections.find(row.section);
            const QString letter = section == sections.end() ? QString() : section->second.letter;
            const QString head = resultLineHead(letter, row);
            CommandReply reply;
            try {
                if (section == sections.end())
                    throw TmError(ErrorNumber::SubscriptOutOfRange,
                                  QStringLiteral("Subscript out of range: section %1 is not in "
                                                 "the session")
                                      .arg(row.section));
                const ScoreBytes bytes =
                    EncodeScore(row.score, row.declarer, row.pairNS, serverType);
                reply = UpdateScoreCommand(true, section->second.sectionCode, row.table, row.round,
                                           row.board, bytes);
            } catch (const TmError& error) {
                // A row that cannot travel (a number beyond its byte, an unknown section) is
                // refused here, and the next one goes.
                ++outcome.refused;
                refusals += head + error.description() + kLineEnd;
                continue;
            }
            if (!goesOn(reply))
                break;
            if (reply.responseCode == ResponseCode::Done) {
                ++outcome.accepted;
                continue;
            }
            ++outcome.refused;
            refusals += head + GetText(729) + QLatin1Char(' ') +
                        QString::number(reply.responseCode) + kLineEnd;
        }

        if (!outcome.failed() && StationLink.PacketMode == 1)
            goesOn(sendPacketProtocolExtras(session, sections, neighbours, handRecordReport));
    }

    const QString uploaded = QString::number(outcome.accepted) + QLatin1Char(' ') + GetText(688);
    if (outcome.failed()) {
        WriteProgramLog(GetText(667) + QLatin1Char(' ') + uploaded);
        outcome.report =
            handRecordReport + refusals + kLineEnd + GetText(667) + kLineEnd + uploaded;
    } else {
        outcome.completed = true;
        WriteProgramLog(GetText(687) + QLatin1Char(' ') + uploaded);
        outcome.report =
            handRecordReport + refusals + kLineEnd + GetText(689) + kLineEnd + uploaded;
    }
    ShowResultReport(outcome.report, FindMainForm());
    return outcome;
}

} // namespace tally
