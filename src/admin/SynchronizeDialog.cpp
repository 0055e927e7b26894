/*
 * Brings the base station's tables and the session's Tables rows into agreement, in two halves
 * that share one SynchronizeRun. The first half walks the tables the base station holds, and
 * updates, takes over, removes or leaves each one, noting this computer's own in a set. The second
 * walks the tables this computer listed before the run, passes over those in the set, and loads
 * the rest into the base station or gives them up in the session. The order matters: without the
 * set, every listed table would count as absent from the base station. A separate tab starts the
 * recovery instead.
 */
#include "admin/SynchronizeDialog.h"

#include "admin/AdminForms.h"
#include "admin/ServerRecoveryWindows.h"
#include "common/DialogHelpers.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/MovementCorrections.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "session/LiveSessionState.h"
#include "session/ProvisioningWindows.h"
#include "session/ReportLines.h"
#include "session/SectionTable.h"
#include "session/TableCommandBatch.h"
#include "session/TableLoading.h"
#include "session/provisioning/TableGroups.h"
#include "session/provisioning/TableUpdateRequests.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <initializer_list>
#include <set>
#include <utility>

namespace tally {

namespace {

// The two values written to the LogOnOff field of a Tables row.
constexpr int16_t kLoggedOn = 1;
constexpr int16_t kLoggedOff = 2;

// "Section A - table 3 <outcome>"
QString tableLine(const QString& letters, int16_t table, const QString& outcome) {
    return GetText(417) + u' ' + ReportTablePart(letters, table) + u' ' + outcome + ReportLineEnd;
}

} // namespace

// One run's cursor on Tables, its report, and the tables of this computer found in both.
class SynchronizeRun {
public:
    explicit SynchronizeRun(QString& text) : report(text) {}

    // Refers to the caller's text, so the lines gathered before an error outlive the run that the
    // error destroys.
    QString& report;
    // This computer's tables as the main window lists them before anything changed: a table
    // the base station's half gives to this computer is not handled again.
    const QStringList clientList = ListedTableKeys(false);
    // Both halves move this one cursor with FindTableRecord(); fields read or written afterwards
    // belong to the row found last.
    db::Recordset tables =
        OpenSession.SessionDatabase.openDynaset(db::TableRows{QStringLiteral("Tables")});
    // Keys as "section index-table", the form clientList uses, so the second half can look its own
    // keys up directly. A base station key with the section code would not match. Tables taken
    // over are not added, as clientList was made before they changed hands.
    std::set<QString> inServer;

    // Writes the fields of the cursor's row; a database error ends the run.
    void write(std::initializer_list<std::pair<const char*, int>> fields) {
        // Needs a row under the cursor, so callers test noMatch() after the search. All fields of
        // one call are stored by the single update().
        tables.edit();
        for (const auto& [name, value] : fields)
            tables.set(QString::fromLatin1(name), value);
        tables.update();
    }
};

// Builds both pages into one layout and lets ShowTabFrame() choose the visible one. The defaults
// are set before the signals are connected, and the program mode adjusts them at the end.
frmSynchronize::frmSynchronize(QWidget* owner)
    : QDialog(owner), m_tabs(Named(new QTabBar(this), "tbsSynchronization")),
      m_deleteObsolete(Named(new QCheckBox(this), "chkDeleteObsolete")),
      m_takeOver(Named(new QCheckBox(this), "chkTakeOver")),
      m_deleteFromSession(Named(new QCheckBox(this), "chkDeleteFromSession")),
      m_synchronize(Named(new QPushButton(this), "cmdSynchronize")),
      m_recovery(Named(new QPushButton(this), "cmdServerRecovery")),
      m_cancel(Named(new QPushButton(this), "cmdCancel")) {
    setObjectName(QStringLiteral("frmSynchronize"));
    MarkAsBaseStationWindow(*this);
    setWindowTitle(RemoveAccelerator(GetText(207)));
    for (int i = 0; i < 2; ++i) {
        m_pages[i] = new QWidget(this);
        m_pages[i]->setObjectName(QStringLiteral("fraSynchronize_%1").arg(i));
    }
    // Radio buttons exclude each other among the children of one parent. A box of its own for each
    // pair keeps the two choices independent.
    auto* inServerBox = new QWidget(m_pages[0]);
    auto* inClientBox = new QWidget(m_pages[0]);
    // Index 0 changes the base station: it removes other computers' tables, or loads the missing
    // ones. Index 1 works on the session's rows and is the choice to which the pair's check box
    // belongs.
    for (int i = 0; i < 2; ++i) {
        m_tablesInServer[i] = new QRadioButton(inServerBox);
        m_tablesInServer[i]->setObjectName(QStringLiteral("optTablesInServer_%1").arg(i));
        m_tablesInClient[i] = new QRadioButton(inClientBox);
        m_tablesInClient[i]->setObjectName(QStringLiteral("optTablesInClient_%1").arg(i));
    }
    auto* options = new QGroupBox(m_pages[0]);
    auto* label1 = Named(new QLabel(this), "Label1");
    auto* label2 = Named(new QLabel(this), "Label2");
    auto* label3 = Named(new QLabel(this), "Label3");
    auto* recoveryFrame = new QGroupBox(m_pages[1]);
    auto* label4 = Named(new QLabel(this), "Label4");
    for (QLabel* label : {label3, label4})
        label->setWordWrap(true);

    TagCaption(options, 1443);
    TagCaption(m_deleteObsolete, 1444);
    TagCaption(label1, 1445);
    TagCaption(m_tablesInServer[0], 1446);
    TagCaption(m_tablesInServer[1], 1447);
    TagCaption(m_takeOver, 1448);
    TagCaption(label2, 1449);
    TagCaption(m_tablesInClient[0], 1450);
    TagCaption(m_tablesInClient[1], 1451);
    TagCaption(m_deleteFromSession, 1452);
    TagCaption(label3, 1453);
    TagCaption(m_synchronize, 8);
    TagCaption(recoveryFrame, 1454);
    TagCaption(label4, 1455);
    TagCaption(m_recovery, 12);
    TagCaption(m_cancel, 3);
    LocalizeControls(this);
    m_tabs->addTab(GetText(2471));
    m_tabs->addTab(GetText(2472));

    auto* inServerLayout = new QHBoxLayout(inServerBox);
    inServerLayout->addWidget(m_tablesInServer[0]);
    inServerLayout->addWidget(m_tablesInServer[1]);
    auto* inClientLayout = new QHBoxLayout(inClientBox);
    inClientLayout->addWidget(m_tablesInClient[0]);
    inClientLayout->addWidget(m_tablesInClient[1]);
    auto* optionsLayout = new QVBoxLayout(options);
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_deleteObsolete, label1, inServerBox, m_takeOver, label2,
                                         inClientBox, m_deleteFromSession, label3, m_synchronize})
        optionsLayout->addWidget(control);
    (new QVBoxLayout(m_pages[0]))->addWidget(options);
    auto* recoveryLayout = new QVBoxLayout(recoveryFrame);
    recoveryLayout->addWidget(label4);
    recoveryLayout->addWidget(m_recovery);
    (new QVBoxLayout(m_pages[1]))->addWidget(recoveryFrame);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages[0]);
    layout->addWidget(m_pages[1]);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);

    // As designed: take tables into this computer's hands rather than lose them.
    m_tablesInServer[1]->setChecked(true);
    m_takeOver->setChecked(true);
    m_tablesInClient[1]->setChecked(true);
    m_deleteObsolete->setChecked(true);
    m_synchronize->setDefault(true);

    // Each check box counts only with index 1 of its pair, so it is enabled and disabled along
    // with it. Both buttons are already checked here and the boxes enabled, so the state is right
    // before the first signal.
    connect(m_tablesInServer[1], &QRadioButton::toggled, m_takeOver, &QCheckBox::setEnabled);
    connect(m_tablesInClient[1], &QRadioButton::toggled, m_deleteFromSession,
            &QCheckBox::setEnabled);
    connect(m_tabs, &QTabBar::currentChanged, this, [this] {
        ShowTabFrame(m_tabs, {m_pages[0], m_pages[1]});
    });
    connect(m_synchronize, &QPushButton::clicked, this, &frmSynchronize::synchronize);
    connect(m_recovery, &QPushButton::clicked, this, &frmSynchronize::recoverServer);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The window opens on the recovery page. The direct call after it sets the pages without
    // depending on a change signal.
    m_tabs->setCurrentIndex(1);
    ShowTabFrame(m_tabs, {m_pages[0], m_pages[1]});
    // One computer serves every table: the base station and the session are made equal.
    if (GetProgramMode() == 0) {
        // Checking index 0 unchecks index 1 of the pair, and the connections made above then
        // disable the check boxes. This block therefore has to stay behind them.
        m_tablesInServer[0]->setChecked(true);
        m_takeOver->setChecked(false);
        m_tablesInClient[0]->setChecked(true);
    }
}

// Decides for each held table by its row in the session: no row, this computer's, nobody's or
// another computer's. Commands use the section code, while searches and keys use the section
// index.
void frmSynchronize::synchronizeServerTables(SynchronizeRun& run) {
    run.report += GetText(691) + ReportLineEnd + ReportLineEnd;
    const ServerTableList held = GetServerTables(false);
    if (held.tables.empty()) {
        run.report += GetText(692) + ReportLineEnd + ReportLineEnd;
        return;
    }
    db::Recordset noRow;
    for (const ServerTableEntry& entry : held.tables) {
        const SectionCode code(int16_t(entry.sectionCode));
        const auto table = int16_t(entry.table);
        const QString letters = SectionLetters(code.value);
        const SectionId section = GetSectionIndex(code);
        // Index 0 means that the session has no section with this code. There is then nothing to
        // search for, and the test below must check the index first, because noMatch() would still
        // speak of an earlier table's search.
        if (section.value != 0)
            FindTableRecord(run.tables, section, table);
        if (section.value == 0 || run.tables.noMatch()) {
            run.report +=
                GetText(693) + u' ' + ReportTablePart(letters, table) + QStringLiteral(". ");
            // The report line is begun above with the table's name; here it gets its ending, from
            // the removal or from the text for a table that is kept.
            if (m_deleteObsolete->isChecked())
                RemoveTableFromServer(code, table, run.report, false, noRow);
            else
                run.report += GetText(694) + ReportLineEnd;
            continue;
        }
        const TableStatus state = GetTableStatusCommand(code.value, table);
        // Only a successful answer with status 0 is stored as logged off. Status 3 gives 1, and so
        // does a failed exchange or an answer without a status.
        const int logOnOff = !state.failed() && state.status == 0 ? kLoggedOff : kLoggedOn;
        const int computer = run.tables[QStringLiteral("ComputerID")].toInt16();
        QString outcome;
        // This computer's tables are tested first, so the choice to remove tables never reaches
        // them. With the other choice, a row with ComputerID 0 is taken even when the take-over
        // box is unchecked, while a row of another computer needs that box; otherwise it is only
        // reported.
        if (IsThisComputersTable(computer)) {
            run.write({{"Status", 1}, {"LogOnOff", logOnOff}});
            run.inServer.insert(QString::number(section.value) + u'-' + QString::number(table));
            outcome = GetText(695);
        } else if (m_tablesInServer[0]->isChecked()) {
            // The removal is handed the report itself, so the common outcome line is skipped. The
            // session's row is not written here.
            RemoveTableFromServer(code, table, run.report, false, noRow);
            continue;
        } else if (computer == 0 || m_takeOver->isChecked()) {
            run.write(
                {{"ComputerID", OpenSession.ThisClientID}, {"Status", 1}, {"LogOnOff", logOnOff}});
            outcome = GetText(computer == 0 ? 696 : 697);
        } else {
            outcome = GetText(698);
        }
        run.report += tableLine(letters, table, outcome);
    }
}

// Handles the tables this computer listed before the run. The first choice hands them all to
// loadClientTables(); the other changes only their session rows, and its loop sends nothing to the
// base station.
void frmSynchronize::synchronizeClientTables(SynchronizeRun& run) {
    run.report += ReportLineEnd + ReportLineEnd + GetText(699) + ReportLineEnd + ReportLineEnd;
    // Stands before the test for an empty list, so it is also done when this computer lists no
    // table, and it is finished before any table is loaded.
    if (StationLink.PacketMode == 1) {
        NormaliseTableGroups();
        if (GetScoringProgram() == 1 && GetCorrectEWMovement())
            CalculateEWMoveBeforePlay();
    }
    if (run.clientList.isEmpty()) {
        run.report += GetText(700) + ReportLineEnd + ReportLineEnd;
        return;
    }
    if (m_tablesInClient[0]->isChecked()) {
        loadClientTables(run);
        return;
    }
    for (const QString& key : run.clientList) {
        const TableKey<SectionId> table = ParseTableKey<SectionId>(key);
        const QString& letters = RunningSession.SectionTable[table.section].Letter;
        // The first half has already written this row, so only the line is added.
        if (run.inServer.count(key)) {
            run.report += tableLine(letters, table.table, GetText(695));
            continue;
        }
        FindTableRecord(run.tables, table.section, table.table);
        if (run.tables.noMatch()) {
            ReportMissingTablesRow(false, table.section, table.table, run.report);
            continue;
        }
        // Deleting takes the row out of the session. Releasing keeps it with ComputerID 0, which
        // the first half of a later run can take over without the take-over box if the base
        // station holds the table.
        if (m_deleteFromSession->isChecked()) {
            run.tables.deleteRecord();
            run.report += tableLine(letters, table.table, GetText(701));
        } else {
            run.write({{"ComputerID", 0}, {"Status", 0}, {"LogOnOff", kLoggedOff}});
            run.report += tableLine(letters, table.table, GetText(702));
        }
    }
}

// Works in two passes over the same entries: stage every row and owed command and commit, then
// send. Tables that will not be sent get an entry as well, which keeps the report in the order of
// the list.
void frmSynchronize::loadClientTables(SynchronizeRun& run) {
    constexpr int kAdding = 664;
    // The session first, whole: another program's lock refuses the run before the base station
    // hears anything. Each table's line goes into the report in its turn.
    struct Loading {
        TableKey<SectionId> table;
        // Filled while staging for a table that is not sent: already present, refused for its
        // section, or without a row. It is held back until the table's turn in the second pass.
        QString line;
        TableLoad load;
        bool staged = false;
    };
    std::vector<Loading> loading;
    db::Database& database = OpenSession.SessionDatabase;
    // Declared outside the transaction's block because it is still needed after the commit, to
    // settle each table and to finish.
    TableCommandBatch batch(database);
    {
        db::Transaction transaction(database);
        for (const QString& key : run.clientList) {
            Loading entry{ParseTableKey<SectionId>(key), QString(), TableLoad(), false};
            const SectionEntry& section = RunningSession.SectionTable[entry.table.section];
            if (run.inServer.count(key)) {
                entry.line = tableLine(section.Letter, entry.table.table, GetText(695));
            } else if (!RefuseSectionWithoutLinkNumber(kAdding, entry.table.section,
                                                       entry.table.table, entry.line)) {
                // The owed command names the section by its code, while stage() finds the row by
                // the section index in entry.table.
                const OwedTableCommand command{OwedTableCommand::Kind::Load, section.SectionCode,
                                               entry.table.table};
                // The callback fills entry.load through a reference to the local entry, so it has
                // to run before that entry is moved into the vector below.
                entry.staged = batch.stage(
                    entry.table, command, [&entry](db::Recordset& row, OwedTableCommand& owed) {
                        entry.load = WriteTableLoaded(row, true);
                        // Set after the assignment, which would otherwise overwrite it.
                        entry.load.requestCode = 0;
                        owed.resetTerminal = true;
                        // Copied from the load that will be sent, so the owed command and the
                        // actual one carry the same flag.
                        owed.scoringProgramFlag = entry.load.scoringProgramFlag;
                    });
                // A false result is treated as a missing row: the entry gets a line saying so and
                // is passed over in the sending.
                if (!entry.staged)
                    ReportMissingTablesRow(true, entry.table.section, entry.table.table,
                                           entry.line);
            }
            loading.push_back(std::move(entry));
        }
        transaction.commit();
    }
    // Then the base station, table by table; a table it did not take gets its row back.
    try {
        for (const Loading& entry : loading) {
            run.report += entry.line;
            if (!entry.staged)
                continue;
            const TableCommandOutcome outcome =
                SendTableLoad(entry.table.section, entry.table.table, run.report, entry.load);
            // Settled before the stop test, so the table at which the sending ends is accounted
            // for too. If the third of five staged tables stops the run, the last two are neither
            // sent nor settled one by one, and finish() follows directly.
            batch.settle(entry.table,
                         TableCommandSent(OwedTableCommand::Kind::Load, outcome, outcome.restLost));
            // A lost connection or an answer nobody knows ends this half.
            if (outcome.stop)
                break;
        }
    } catch (const TmError&) {
        // The batch is finished on the error path as well. The rethrown error then reaches
        // synchronize(), which adds it to the same report.
        batch.finish(kAdding, run.report);
        throw;
    }
    batch.finish(kAdding, run.report);
}

// Both halves run in one try, so an error in the first skips the second. Its text is added behind
// the lines gathered so far, and the report, the refill and the closing of the window follow in
// either case.
void frmSynchronize::synchronize() {
    ProvisioningWindows& windows = ProvisioningWindows::current();
    QString report;
    {
        const WaitWindowShown wait(GetText(690));
        // Has to come before the run is made, because the run takes its list of this computer's
        // tables from the main window as it is created.
        windows.showOwnTables();
        try {
            SynchronizeRun run(report);
            synchronizeServerTables(run);
            synchronizeClientTables(run);
        } catch (const TmError& error) {
            report += ReportDatabaseError(QStringLiteral("frmSynchronize.Synchronize"),
                                          error.number(), error.description());
        }
    }
    windows.showReport(report);
    // Renews the main window's tables from the rows the run changed, including those changed
    // before an error.
    windows.refillTables(false);
    accept();
}

// No leaves the window open with its choices. Any other answer runs the recovery and closes the
// window whatever the outcome, without a synchronization.
void frmSynchronize::recoverServer() {
    if (MsgBox(GetText(1085) + u' ' + GetText(1086), PromptButtons::YesNo, PromptIcon::Question, {},
               2) == PromptResult::No)
        return;
    RecoverServerInWindows();
    accept();
}

} // namespace tally
