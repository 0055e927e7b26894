#include "session/provisioning/TableUpdateRequests.h"

#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/DatabaseUtilities.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "link/WireEncodings.h"
#include "session/FirstFailure.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"
#include "session/MovementUpdate.h"
#include "session/ProvisioningWindows.h"
#include "session/ReportLines.h"
#include "session/RoundBoards.h"
#include "session/TableCommandBatch.h"
#include "session/TableLoading.h"
#include "session/TableSettings.h"
#include "session/provisioning/TableGroups.h"

#include <cstdlib>
#include <set>

namespace tally {

namespace {

const QString kCodeField = QStringLiteral("UpdateFromRound");

// The hand-over between an instance and the partner it started.
constexpr int16_t kPartnerOffset = 1000;
constexpr int16_t kSettingsWithFlag = 256;
constexpr int16_t kSettingsWithoutFlag = -256;
constexpr int16_t kSendSettings = 997;
constexpr int16_t kResetTerminal = 998;
constexpr int16_t kRemoveTable = 999;
// The codes that make the app upload due: movement updates and 256.
constexpr int16_t kLastUploadCode = 950;
constexpr int16_t kLastMovementCode = 511;
constexpr int16_t kSecondGeneration = 4;

class NoTableUpdateViews final : public TableUpdateViews {
public:
    void removeTableItem(const TableKey<SectionId>&) override {}
    void showClientTablesTab() override {}
    void rebuildResultsMatrix() override {}
    bool restoreIfMinimised() override { return false; }
    void minimise() override {}
};

class NoSessionReupload final : public SessionReupload {
public:
    void uploadSessionAgain() override {}
};

enum class CodeRange { Any, Own, Partner };

// The rows an instance serves: its range of codes, and its computer's tables.
QString servedRows(CodeRange range, db::Params& params) {
    QString where;
    switch (range) {
    case CodeRange::Any:
        where = QStringLiteral(R"("UpdateFromRound" <> 0)");
        break;
    case CodeRange::Own:
        where = QStringLiteral(
            R"("UpdateFromRound" <> 0 AND "UpdateFromRound" > ? AND "UpdateFromRound" < ?)");
        params << -kPartnerOffset << kPartnerOffset;
        break;
    case CodeRange::Partner:
        where = QStringLiteral(R"(("UpdateFromRound" > ? OR "UpdateFromRound" < ?))");
        params << kPartnerOffset << -kPartnerOffset;
        break;
    }
    where += ConditionClause(QStringLiteral("AND"),
                             ServedTablesCondition(QStringLiteral(R"("ComputerID")")), params);
    return where;
}

bool hasCodeField() {
    return FieldExists(OpenSession.SessionDatabase.tableDef(QStringLiteral("Tables")), kCodeField);
}

void writeCode(SectionId section, int16_t table, int16_t code) {
    OpenSession.SessionDatabase.execute(
        QStringLiteral(
            R"(UPDATE "Tables" SET "UpdateFromRound" = ? WHERE "Section" = ? AND "Table" = ?)"),
        {code, section.value, table});
}

// Takes the table out of the session: its rows and its item of the tables list.
void dropTable(db::Recordset& rows, SectionId section, int16_t table) {
    rows.deleteRecord();
    OpenSession.SessionDatabase.execute(
        QStringLiteral(R"(DELETE FROM "Tables" WHERE "Section" = ? AND "Table" = ?)"),
        {section.value, table});
    TableUpdateViews::current().removeTableItem({section, table});
}

// A main window that a pass restored from minimised goes back when the pass ends, however.
class MinimisedAgainAtEnd {
public:
    MinimisedAgainAtEnd() : m_restored(TableUpdateViews::current().restoreIfMinimised()) {}
    ~MinimisedAgainAtEnd() {
        if (m_restored)
            TableUpdateViews::current().minimise();
    }
    MinimisedAgainAtEnd(const MinimisedAgainAtEnd&) = delete;
    MinimisedAgainAtEnd& operator=(const MinimisedAgainAtEnd&) = delete;

private:
    const bool m_restored;
};

// One pass over the request rows.
class RequestPass {
public:
    RequestPass() : m_report(GetText(674) + ReportLineEnd + ReportLineEnd) {}

    // Handles the row the recordset stands on. False when the connection was lost: the row
    // keeps its code and the pass ends.
    bool handle(db::Recordset& rows) {
        const SectionId section(rows[QStringLiteral("Section")].toInt16());
        const int16_t table = rows[QStringLiteral("Table")].toInt16();
        const int16_t written = rows[kCodeField].toInt16();
        int16_t code = written;
        if (ProgramStatus.ConcurrentInstanceMode)
            code = int16_t(code < 0 ? code + kPartnerOffset : code - kPartnerOffset);
        const bool negative = code < 0;
        if (code != kSettingsWithoutFlag)
            code = int16_t(std::abs(code));

        const SectionEntry& entry = RunningSession.SectionTable[section];
        ProvisioningWindows::current().showWait(GetText(1425) + QLatin1Char(' ') + entry.Letter +
                                                QLatin1Char(' ') + QString::number(table));
        // A section without a link number has no table in the base station to work on: the
        // request is refused in the report, under the caption of its own report line, and done
        // with.
        if (RefuseSectionWithoutLinkNumber(requestCaption(code), section, table, m_report)) {
            writeCode(section, table, 0);
            return true;
        }
        const bool movement = code != kSettingsWithFlag && code != kSettingsWithoutFlag &&
                              (code < kSendSettings || code > kRemoveTable);
        if (movement && code > kLastMovementCode) {
            // No round above 255 can be sent: the update refuses it before sending anything.
            UpdateTableMovement(section, table, code, m_report, false, negative, false);
            writeCode(section, table, 0);
            return true;
        }
        m_touched.insert(section);

        FirstFailure noted;
        const int sectionCode = entry.SectionCode;
        const TableStatus status = noted(GetTableStatusCommand(sectionCode, table));
        if (noted.lost()) {
            m_report += GetText(675) + QLatin1Char(' ') + ReportTablePart(entry.Letter, table) +
                        QStringLiteral(": ") + ReportFailedWithCode(status.responseCode) +
                        ReportLineEnd;
            return false;
        }
        const bool held = status.responseCode != ResponseCode::NotFound;
        if (code == kRemoveTable) {
            if (held && noted(RemoveTableFromServer(SectionCode(int16_t(sectionCode)), table,
                                                    m_report, false, rows))
                            .failed())
                return false;
            dropTable(rows, section, table);
            return true;
        }
        if (!held) {
            if (!addTable(section, table, code, written, noted))
                return false;
            if (code >= 1 && code <= kLastUploadCode)
                m_movementUpdated = true;
            return true;
        }
        if (code == kResetTerminal) {
            if (StationLink.PacketMode == 1)
                noted(
                    UpdateTableSettings(true, SectionCode(int16_t(sectionCode)), table, m_report));
        } else if (code == kSendSettings) {
            noted(UpdateTableSettings(false, SectionCode(int16_t(sectionCode)), table, m_report));
        } else if (code == kSettingsWithFlag || code == kSettingsWithoutFlag) {
            noted(SendTableSettingsCommand(
                BuildTableSettings(section, false, code == kSettingsWithFlag), sectionCode, table));
            if (!noted.lost())
                noted(ResetTerminalCommand(sectionCode, table));
        } else {
            noted(UpdateTableMovement(section, table, code, m_report, false, negative, false));
        }
        if (noted.lost())
            return false;
        if (code >= 1 && code <= kLastUploadCode)
            m_movementUpdated = true;
        writeCode(section, table, handedOn(written));
        return true;
    }

    // The steps after the last row; `lost` when the connection was lost on the way.
    void finish(bool lost) {
        LoadRoundBoards();
        TableUpdateViews::current().rebuildResultsMatrix();
        if (!lost) {
            if (StationLink.PacketMode == 1)
                UpdateScoreCalculationSetting(OpenSessionScoringGroups);
            for (const SectionId section : m_touched)
                SectionWinnersCommand(RunningSession.SectionTable[section].SectionCode,
                                      IsOneWinnerSection(section.value), false);
        }
        TableUpdateViews::current().showClientTablesTab();
    }

    bool movementUpdated() const { return m_movementUpdated; }
    const QString& report() const { return m_report; }

private:
    // Adds a table the base station does not hold. Its row as loaded, the request handled and
    // the load owed are written in one transaction before the base station hears of it: another
    // program's lock leaves the request for a later pass, and a load without an answer is sent
    // again by the housekeeping. False when the connection was lost.
    bool addTable(SectionId section, int16_t table, int16_t code, int16_t written,
                  FirstFailure& noted) {
        db::Database& database = OpenSession.SessionDatabase;
        TableCommandBatch batch(database);
        TableLoad load;
        {
            db::Transaction transaction(database);
            const bool staged =
                batch.stage({section, table},
                            {OwedTableCommand::Kind::Load,
                             RunningSession.SectionTable[section].SectionCode, table},
                            [&](db::Recordset& row, OwedTableCommand& owed) {
                                load = WriteTableLoaded(row, false);
                                load.requestCode = code;
                                owed.scoringProgramFlag = load.scoringProgramFlag;
                            });
            writeCode(section, table, handedOn(written));
            transaction.commit();
            if (!staged)
                return true;
        }
        const TableCommandOutcome outcome = noted(SendTableLoad(section, table, m_report, load));
        const OwedSent sent =
            TableCommandSent(OwedTableCommand::Kind::Load, outcome, outcome.restLost);
        batch.settle({section, table}, sent);
        batch.finish(664, m_report);
        // A refused add puts the row back, its request included; the request is handled all
        // the same, as the base station answered it.
        if (sent == OwedSent::Refused)
            writeCode(section, table, handedOn(written));
        return !noted.lost();
    }

    // The text that captions a request's report line: "Deleting section", "Updating settings
    // section", "Resetting section", else "Updating movement section".
    static int requestCaption(int16_t code) {
        switch (code) {
        case kRemoveTable:
            return 669;
        case kSendSettings:
            return 737;
        case kResetTerminal:
            return 738;
        default:
            return 675;
        }
    }

    // What the row holds once handled: the code as written plus 1000 (minus 1000 for a
    // negative code) for the partner this instance started, else 0.
    static int16_t handedOn(int16_t written) {
        if (ProgramStatus.ConcurrentInstanceMode || !RunningSession.ConcurrentInstanceStarted)
            return 0;
        return int16_t(written > 0 ? written + kPartnerOffset : written - kPartnerOffset);
    }

    QString m_report;
    std::set<SectionId> m_touched;
    bool m_movementUpdated = false;
};

} // namespace

TableUpdateViews& TableUpdateViews::fallback() {
    static NoTableUpdateViews none;
    return none;
}

SessionReupload& SessionReupload::fallback() {
    static NoSessionReupload none;
    return none;
}

bool HasPendingTableUpdates() {
    if (!hasCodeField())
        return false;
    // A single instance also sees codes that an earlier partner left; it does not handle them.
    const CodeRange range = ProgramStatus.ConcurrentInstanceMode       ? CodeRange::Partner
                            : RunningSession.ConcurrentInstanceStarted ? CodeRange::Own
                                                                       : CodeRange::Any;
    db::Params params;
    const QString where = servedRows(range, params);
    return OpenSession.SessionDatabase
               .lookup(QStringLiteral(R"(SELECT COUNT(*) FROM "Tables" WHERE )") + where, params)
               .toInt32() > 0;
}

void ProcessTableUpdateRequests() {
    if (!hasCodeField())
        return;
    db::Params params;
    const QString where = servedRows(
        ProgramStatus.ConcurrentInstanceMode ? CodeRange::Partner : CodeRange::Own, params);
    db::Recordset rows = OpenSession.SessionDatabase.openDynaset(db::TableRows{
        QStringLiteral("Tables"), where, params, QStringLiteral(R"("Section", "Table")")});
    if (rows.eof())
        return;

    const MinimisedAgainAtEnd minimised;
    RequestPass pass;
    {
        const WaitWindowShown wait(GetText(1494));
        if (StationLink.PacketMode == 1)
            PrepareTableGroupsForPacketProtocol();
        bool lost = false;
        for (; !rows.eof() && !lost; rows.moveNext())
            lost = !pass.handle(rows);
        pass.finish(lost);
    }
    if (GetAppPublication() && pass.movementUpdated())
        SessionReupload::current().uploadSessionAgain();
    if (GetExternalUpdateReport())
        ProvisioningWindows::current().postReport(pass.report());
}

CommandReply UpdateTableSettings(bool reset, SectionCode sectionCode, int16_t table,
                                 QString& report) {
    FirstFailure noted;
    const int code = sectionCode.value;
    const QString tablePart = ReportTablePart(SectionLetters(code), table);
    report += GetText(reset ? 738 : 737) + QLatin1Char(' ') + tablePart + QStringLiteral(": ");
    bool scoringProgramFlag = false;
    if (StationLink.PacketMode == 1 && !reset)
        scoringProgramFlag = noted(ReadScoringProgramFlag(code, table)).flag.value_or(false);
    const int r1 = noted(SendTableSettingsCommand(BuildTableSettings(GetSectionIndex(sectionCode),
                                                                     reset, scoringProgramFlag),
                                                  code, table))
                       .responseCode;
    int r2 = ResponseCode::Done;
    if (r1 == ResponseCode::Done && GetServerType() == kSecondGeneration)
        r2 = noted(ResetTerminalCommand(code, table)).responseCode;

    const QString logLine =
        GetText(417) + QLatin1Char(' ') + tablePart + QLatin1Char(' ') + GetText(reset ? 741 : 740);
    if (r1 == ResponseCode::Done &&
        (r2 == ResponseCode::Done || r2 == ResponseCode::ResetPending)) {
        report += GetText(616);
        if (reset)
            report += QStringLiteral(". ") + GetText(739);
        report += ReportLineEnd;
        WriteProgramLog(logLine);
    } else if (r1 == ResponseCode::Done && r2 == ResponseCode::NotLoggedOn) {
        report += GetText(reset ? 756 : 616) + ReportLineEnd;
        if (!reset)
            WriteProgramLog(logLine);
    } else if (r1 == ResponseCode::Done) {
        report += GetText(663) + QStringLiteral("( ") + GetText(1044) + QStringLiteral("7, ") +
                  QString::number(r2) + QLatin1Char(')') + ReportLineEnd;
    } else if (r1 == ResponseCode::NotFound) {
        report += GetText(681) + ReportLineEnd;
    } else {
        report += GetText(663) + QStringLiteral("( ") + GetText(1044) + QString::number(r1) +
                  QLatin1Char(')') + ReportLineEnd;
    }
    return noted.failure();
}

void FindTableRecord(db::Recordset& rows, SectionId section, int16_t table) {
    rows.findFirst([section, table](const db::Record& row) {
        return row[QStringLiteral("Section")].toInt16() == section.value &&
               row[QStringLiteral("Table")].toInt16() == table;
    });
}

} // namespace tally
