#include "link/ServerRecovery.h"

#include "common/Log.h"
#include "common/Texts.h"
#include "database/DatabaseUtilities.h"
#include "database/SavedQueries.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/SectionLinkNumbers.h"
#include "link/ServerServices.h"
#include "link/SessionReads.h"
#include "platform/Error.h"

namespace tally {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// Tells the progress that the sending ended, also when a failure or an error ends it.
class SendingScope {
public:
    SendingScope(RecoveryProgress& progress, int total) : m_progress(progress) {
        m_progress.sendingStarted(total);
    }
    ~SendingScope() { m_progress.sendingEnded(); }
    SendingScope(const SendingScope&) = delete;
    SendingScope& operator=(const SendingScope&) = delete;

private:
    RecoveryProgress& m_progress;
};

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

// One run of the recovery after the reset: what it sends, what it counts and what it reports.
class RecoveryRun {
public:
    RecoveryRun(db::Database& session, RecoveryProgress& progress, RecoveryOutcome& outcome)
        : m_session(session), m_progress(progress), m_outcome(outcome),
          m_neighbours(RecoveryNeighbours::current()) {}

    void run() {
        if (!goesOn(m_neighbours.loadSelectedTables(m_session)))
            return;
        const std::vector<ScoreRow> results = currentResults(m_session);
        const std::map<int, SectionInfo> sections = ReadSections(m_session);
        m_outcome.results = static_cast<int>(results.size());
        const SendingScope sending(m_progress, m_outcome.results);
        sendResults(results, sections);
        if (!m_outcome.failed() && StationLink.PacketMode == 1)
            goesOn(sendPacketProtocolExtras(m_session, sections, m_neighbours, m_handRecordReport));
    }

    // Logs the outcome and writes its report.
    void finish() {
        const QString uploaded =
            QString::number(m_outcome.accepted) + QLatin1Char(' ') + GetText(688);
        m_outcome.completed = !m_outcome.failed();
        const QString ending = GetText(m_outcome.completed ? 687 : 667);
        WriteProgramLog(ending + QLatin1Char(' ') + uploaded);
        m_outcome.report = m_handRecordReport + m_refusals + kLineEnd +
                           GetText(m_outcome.completed ? 689 : 667) + kLineEnd + uploaded;
    }

private:
    // Keeps the first failed reply; false from then on.
    bool goesOn(const CommandReply& reply) {
        if (reply.failed())
            m_outcome.reply() = reply;
        return !m_outcome.failed();
    }

    void sendResults(const std::vector<ScoreRow>& results,
                     const std::map<int, SectionInfo>& sections) {
        const int serverType = GetServerType();
        int number = 0;
        for (const ScoreRow& row : results) {
            m_progress.sendingResult(++number, m_outcome.results);
            const auto section = sections.find(row.section);
            const QString letter = section == sections.end() ? QString() : section->second.letter;
            const QString head = resultLineHead(letter, row);
            CommandReply reply;
            try {
                reply = sendResult(row, section == sections.end() ? nullptr : &section->second,
                                   serverType);
            } catch (const TmError& error) {
                // A row that cannot travel (a number beyond its byte, an unknown section) is
                // refused here, and the next one goes.
                refuse(head + error.description());
                continue;
            }
            if (!goesOn(reply))
                break;
            if (reply.responseCode == ResponseCode::Done)
                ++m_outcome.accepted;
            else
                refuse(head + GetText(729) + QLatin1Char(' ') +
                       QString::number(reply.responseCode));
        }
    }

    // Encodes one result and sends it; a result that cannot be encoded raises its error.
    static CommandReply sendResult(const ScoreRow& row, const SectionInfo* section,
                                   int serverType) {
        if (!section)
            throw TmError(ErrorNumber::SubscriptOutOfRange,
                          QStringLiteral("Subscript out of range: section %1 is not in the "
                                         "session")
                              .arg(row.section));
        if (section->sectionCode == 0)
            throw TmError(ErrorNumber::InvalidArgument,
                          WithoutLinkNumberRefusal(section->letter, section->codeHolder));
        const ScoreBytes bytes = EncodeScore(row.score, row.declarer, row.pairNS, serverType);
        return UpdateScoreCommand(true, section->sectionCode, row.table, row.round, row.board,
                                  bytes);
    }

    void refuse(const QString& line) {
        ++m_outcome.refused;
        m_refusals += line + kLineEnd;
    }

    db::Database& m_session;
    RecoveryProgress& m_progress;
    RecoveryOutcome& m_outcome;
    RecoveryNeighbours& m_neighbours;
    QString m_refusals;
    QString m_handRecordReport;
};

} // namespace

RecoveryNeighbours& RecoveryNeighbours::fallback() {
    static PlainRecoveryNeighbours plain;
    return plain;
}

RecoveryOutcome ServerRecovery(RecoveryProgress& progress) {
    RecoveryOutcome outcome;
    WriteProgramLog(GetText(684));
    const ServerReset reset = ResetServerWithConfirmation();
    if (reset.responseCode != ResponseCode::Done) {
        outcome.reply() = reset;
        outcome.report = reset.report;
        return outcome;
    }
    outcome.reset = true;
    RecoveryRun run(OpenSession.SessionDatabase, progress, outcome);
    run.run();
    run.finish();
    return outcome;
}

RecoveryOutcome ServerRecovery() {
    RecoveryProgress untold;
    return ServerRecovery(untold);
}

} // namespace tally
