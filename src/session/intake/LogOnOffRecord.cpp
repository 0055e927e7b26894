#include "session/intake/LogOnOffRecord.h"

#include "common/Log.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "session/IntakeViews.h"
#include "session/LiveSessionState.h"
#include "session/intake/SessionStatus.h"

namespace tally {

bool IsLogOffRecord(const IntakeRecord& record) {
    if (record.protocol == WireProtocol::Packet)
        return (record.b(2) >> 4) == 1;
    return (record.b(2) & 0x80) != 0;
}

RecordOutcome HandleLogOnOffRecord(const IntakeRecord& record) {
    return HandleRecord(
        QStringLiteral("HandleLogOnOffRecord"), kLogOnOffStep, true, [&](RecordOutcome& outcome) {
            const int16_t state =
                IsLogOffRecord(record) ? TableLogState::LoggedOff : TableLogState::LoggedOn;
            const SectionId section = RequireSection(record);
            const int16_t table = record.table;
            OpenSession.SessionDatabase.execute(
                QStringLiteral(
                    R"(UPDATE "Tables" SET "LogOnOff"=? WHERE "Section"=? AND "Table"=?)"),
                {state, section.value, table});
            outcome.disposition = RecordDisposition::Stored;

            // The log line is owed; the tables lists are read from the stored log states at the
            // next open.
            outcome.owe(QStringLiteral("program log"), [section, table, state](ReadPassState&) {
                WriteProgramLog(GetText(417) + u' ' + RunningSession.SectionTable[section].Letter +
                                QStringLiteral(" - ") + GetText(418) + u' ' +
                                QString::number(table) + u' ' +
                                GetText(state == TableLogState::LoggedOff ? 717 : 718));
            });
            // The session status follows the tables the main window lists. The pass is told
            // the status stored, at every read of the record: a last log-off read again after a
            // kill still lets the program close by itself.
            if (const int item = TablesListViews::current().mainListItem({section, table});
                item > 0) {
                bool finished = false;
                UpdateSessionStatus(finished);
                if (finished)
                    OweSessionEnd();
                outcome.fromStored(QStringLiteral("session status"), [](ReadPassState& pass) {
                    pass.SessionFinished = IsSessionFinished();
                });
                outcome.defer(QStringLiteral("main window's tables list"),
                              ShownAgainBy::TablesListsAtOpen,
                              [item, state](ReadPassState&) {
                                  TablesListViews::current().showMainListLogState(item, state);
                              });
            }
            outcome.defer(QStringLiteral("tables window's list"), ShownAgainBy::TablesListsAtOpen,
                          [code = record.sectionCode, table, state](ReadPassState&) {
                              TablesListViews& lists = TablesListViews::current();
                              if (const int item = lists.tablesWindowItem({code, table}); item > 0)
                                  lists.showTablesWindowLogState(item, state);
                          });
        });
}

} // namespace tally
