/*
 * Lists the tables the base station holds and runs actions on the selected rows. Each row carries
 * a key that selectedKeys() collects and the actions parse back, so none of them reads the
 * displayed text. Log-off and delete write the session's rows and owed commands in one
 * transaction, then send to the base station, settle what became of each command and rebuild the
 * list. Reset, update, show and retrieve go table by table and leave the list as it is. When the
 * base station holds nothing and a session is open, the list is hidden and the recovery becomes
 * available.
 */
#include "admin/ShowTablesWindow.h"

#include "admin/AdminForms.h"
#include "admin/ScoreReadout.h"
#include "admin/ServerRecoveryWindows.h"
#include "admin/ServerServiceWindows.h"
#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/TextFit.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "link/ServerServices.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "session/IntakeViews.h"
#include "session/ProvisioningWindows.h"
#include "session/ReportLines.h"
#include "session/SectionTable.h"
#include "session/TableCommandBatch.h"
#include "session/TableLoading.h"
#include "session/provisioning/TableUpdateRequests.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>
#include <vector>

namespace tally {

namespace {

// Columns are 0 section letters, 1 table number, 2 the hidden "Mode" and 3 the status.
constexpr int kStatusColumn = 3;
// Stored on column 0: the row's key as "section code-table", for example "2-14".
constexpr int kKeyRole = Qt::UserRole;
// The status column's picture: 1 green (logged on), 2 red (logged off); none for "error".
constexpr int kPictureRole = Qt::UserRole + 1;
constexpr int kGreenPicture = 1;
constexpr int kRedPicture = 2;
// Both the value written to the row's LogOnOff field and the state that showLogState() and the
// main window's list are given.
constexpr int16_t kLoggedOff = 2;
// The server type for which the reset button is shown and resetOrUpdateTables() leaves out its
// closing message.
constexpr int kSecondGenerationServer = 4;

// The text is cleared because the row may have shown the error text before. The picture's number
// is stored beside the icon, since an icon cannot be asked for its colour.
void showPicture(QTreeWidgetItem* item, int picture) {
    item->setText(kStatusColumn, QString());
    item->setIcon(kStatusColumn, StatusDot(picture == kGreenPicture ? Qt::green : Qt::red));
    item->setData(kStatusColumn, kPictureRole, picture);
}

// A failed exchange and an answer without a status both become -1, which ends in the error text
// like every value not named here. So 2 and 3 give green, 0 gives red, and 1 gives the error text.
void showStatus(QTreeWidgetItem* item, const TableStatus& state) {
    const int status = state.failed() ? -1 : state.status.value_or(-1);
    if (status == 2 || status == 3) {
        showPicture(item, kGreenPicture);
    } else if (status == 0) {
        showPicture(item, kRedPicture);
    } else {
        item->setText(kStatusColumn, GetText(2412));
    }
}

// Any answer other than No counts as consent.
bool confirmed(int textId) {
    return MsgBox(GetText(textId), PromptButtons::YesNo, PromptIcon::Question, {}, 2) !=
           PromptResult::No;
}

} // namespace

// Builds the controls first and fills the list last, so constructing the window already talks to
// the base station and returns only when the tables and their statuses have been asked for.
frmShowTables::frmShowTables(QWidget* owner)
    : QDialog(owner), m_tables(Named(new QTreeWidget(this), "lvwTafels")),
      m_count(Named(new QLabel(this), "lblTables")),
      m_logOff(Named(new QPushButton(this), "cmdLogOffTable")),
      m_delete(Named(new QPushButton(this), "cmdDelete")),
      m_reset(Named(new QPushButton(this), "cmdResetTallymaker")),
      m_updateSettings(Named(new QPushButton(this), "cmdUpdateSettings")),
      m_retrieve(Named(new QPushButton(this), "cmdRetrieveScores")),
      m_show(Named(new QPushButton(this), "cmdShowScores")),
      m_recovery(Named(new QPushButton(this), "cmdServerRecovery")),
      m_close(Named(new QPushButton(this), "cmdClose")) {
    setObjectName(QStringLiteral("frmShowTables"));
    MarkAsBaseStationWindow(*this);
    setWindowTitle(RemoveAccelerator(GetText(212)));
    auto* countLabel = Named(new QLabel(this), "Label1");
    auto* recoveryLabel = Named(new QLabel(this), "Label4");
    recoveryLabel->setWordWrap(true);

    TagCaption(countLabel, 1488);
    TagCaption(m_logOff, 14);
    TagCaption(m_delete, 13);
    TagCaption(m_reset, 27);
    TagCaption(m_updateSettings, 26);
    TagCaption(m_retrieve, 16);
    TagCaption(m_show, 15);
    TagCaption(recoveryLabel, 1455);
    TagCaption(m_recovery, 12);
    TagCaption(m_close, 3);
    LocalizeControls(this);

    m_tables->setColumnCount(4);
    m_tables->setHeaderLabels(
        {GetText(2415), GetText(2416), QStringLiteral("Mode"), GetText(2419)});
    // "Mode" is designed with no width: never shown.
    m_tables->setColumnHidden(2, true);
    for (const int column : {0, 1, kStatusColumn})
        FollowColumnContents(m_tables, column);
    WidenFollowingColumns(m_tables);
    m_tables->setRootIsDecorated(false);
    m_tables->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_logOff, m_delete, m_reset, m_updateSettings, m_retrieve, m_show})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(recoveryLabel);
    buttons->addWidget(m_recovery);
    buttons->addWidget(m_close);
    auto* count = new QHBoxLayout;
    count->addWidget(countLabel);
    count->addWidget(m_count);
    count->addStretch();
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_tables, 0, 0);
    layout->addLayout(count, 1, 0);
    layout->addLayout(buttons, 0, 1, 2, 1);

    m_reset->hide();
    // Only fillServerTableList() enables it, once it finds the base station empty while a session
    // is open.
    m_recovery->setEnabled(false);
    m_close->setDefault(true);

    connect(m_logOff, &QPushButton::clicked, this, [this] { logOffOrDeleteTables(false); });
    connect(m_delete, &QPushButton::clicked, this, [this] { logOffOrDeleteTables(true); });
    connect(m_reset, &QPushButton::clicked, this, [this] { resetOrUpdateTables(true); });
    connect(m_updateSettings, &QPushButton::clicked, this, [this] { resetOrUpdateTables(false); });
    connect(m_retrieve, &QPushButton::clicked, this, &frmShowTables::retrieveScores);
    connect(m_show, &QPushButton::clicked, this, &frmShowTables::showScores);
    connect(m_recovery, &QPushButton::clicked, this, &frmShowTables::recoverServer);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // findChildren() goes through all levels, so the inner widgets of the list are covered too.
    // The loop has to follow the creation of the last control, as one made later would have no
    // filter and would miss Ctrl+A.
    for (QWidget* control : findChildren<QWidget*>())
        control->installEventFilter(this);

    {
        // Opened before the filling because GetServerTablesCounted() writes its running count into
        // this window's label.
        const WaitWindowShown wait(GetText(1492));
        fillServerTableList();
    }
    // Retrieving stores results in the session, so it needs one; showing them only reads the base
    // station and stays available without it.
    m_retrieve->setEnabled(OpenSession.SessionOpen);
    m_reset->setVisible(GetServerType() == kSecondGenerationServer);
}

// Reads the tables first, then asks for the status of each one separately, so the time taken grows
// with the number of tables. Clearing destroys the old items and with them the selection, so an
// action must collect its keys before calling this.
void frmShowTables::fillServerTableList() {
    const ServerTableList held = GetServerTablesCounted();
    m_tables->clear();
    if (held.tables.empty()) {
        m_count->setText(QStringLiteral("0"));
        if (OpenSession.SessionOpen) {
            // A session is what the recovery would restore from; without one the button and the
            // empty list stay as they were.
            m_recovery->setEnabled(true);
            m_tables->hide();
        }
        return;
    }
    for (const ServerTableEntry& entry : held.tables) {
        auto* item = new QTreeWidgetItem(m_tables);
        // The key holds the base station's section code, not the session's section index.
        // GetSectionIndex() converts it wherever a session row or the main window's list is
        // addressed.
        item->setData(0, kKeyRole,
                      QString::number(entry.sectionCode) + u'-' + QString::number(entry.table));
        item->setText(0, SectionLetters(entry.sectionCode));
        item->setText(1, QString::number(entry.table));
        showStatus(item, GetTableStatusCommand(entry.sectionCode, entry.table));
    }
    m_count->setText(QString::number(held.tables.size()));
    WidenFollowingColumns(m_tables);
}

// Walking the rows gives list order whatever the order in which the user selected them.
QStringList frmShowTables::selectedKeys() const {
    QStringList keys;
    for (int i = 0; i < m_tables->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_tables->topLevelItem(i);
        if (item->isSelected())
            keys.append(item->data(0, kKeyRole).toString());
    }
    return keys;
}

// One path for both actions: the flag picks the question, the change to the row, the kind of owed
// command and the closing text. Without an open session nothing is staged and only the base
// station is addressed.
void frmShowTables::logOffOrDeleteTables(bool deleteTables) {
    if (!confirmed(deleteTables ? 1083 : 1084))
        return;
    QString report;
    const bool sessionOpen = OpenSession.SessionOpen;
    try {
        std::vector<TableKey<SectionCode>> keys;
        for (const QString& text : selectedKeys())
            keys.push_back(ParseTableKey<SectionCode>(text));
        // The session first, whole: the rows of the tables it holds (for a log-off those of the
        // main window's list) and the commands they owe, in one transaction; another program's
        // lock refuses the action before the base station hears anything.
        std::optional<TableCommandBatch> batch;
        // Runs parallel to keys: staged[i] tells whether table i got its row change and owed
        // command. It stays false without a session, and only true entries may be settled after
        // the sending.
        std::vector<bool> staged(keys.size(), false);
        if (sessionOpen) {
            batch.emplace(OpenSession.SessionDatabase);
            db::Transaction transaction(OpenSession.SessionDatabase);
            for (size_t i = 0; i < keys.size(); ++i) {
                // The same table under both addresses: by section index for the session's row, by
                // section code for the command.
                const TableKey<SectionId> listed{GetSectionIndex(keys[i].section), keys[i].table};
                const OwedTableCommand command{deleteTables ? OwedTableCommand::Kind::Remove
                                                            : OwedTableCommand::Kind::LogOff,
                                               keys[i].section.value, keys[i].table};
                if (deleteTables)
                    staged[i] = batch->stage(
                        listed, command, [](db::Recordset& row, auto&) { WriteTableRemoved(row); });
                else if (TablesListViews::current().mainListItem(listed))
                    staged[i] = batch->stage(listed, command, [](db::Recordset& row, auto&) {
                        SetFieldValue(row, QStringLiteral("LogOnOff"), kLoggedOff);
                    });
            }
            transaction.commit();
        }
        // Then the base station. A refusal is in the report; the other selected tables are
        // still done.
        for (size_t i = 0; i < keys.size(); ++i) {
            const TableKey<SectionCode>& key = keys[i];
            // The row change was already staged in the transaction, so the removal is handed an
            // empty recordset instead of a row.
            db::Recordset noRow;
            const CommandReply reply =
                deleteTables ? RemoveTableFromServer(key.section, key.table, report, false, noRow)
                             : LogOffTableInServer(key.section, key.table, report);
            const TableKey<SectionId> listed{GetSectionIndex(key.section), key.table};
            const OwedSent sent = TableCommandSent(deleteTables ? OwedTableCommand::Kind::Remove
                                                                : OwedTableCommand::Kind::LogOff,
                                                   reply);
            if (staged[i])
                batch->settle(listed, sent);
            // The main window's row turns to logged off only when the base station took the
            // command. mainListItem() gives 0 for a table that list does not have, which is then
            // passed over.
            if (!deleteTables && sessionOpen && sent == OwedSent::Taken) {
                TablesListViews& lists = TablesListViews::current();
                if (const int item = lists.mainListItem(listed))
                    lists.showMainListLogState(item, kLoggedOff);
            }
        }
        // The batch exists only with an open session. It is finished after the last settle() and
        // before the report is shown, because it is handed that report.
        if (batch)
            batch->finish(deleteTables ? 669 : 680, report);
    } catch (const TmError& error) {
        // Another program's lock refuses the session's write before the base station hears
        // anything: said as every other action says it.
        report += error.number() == ErrorNumber::Locked
                      ? GetText(1713) + ReportLineEnd
                      : ReportDatabaseError(QStringLiteral("frmShowTables.LogOffOrDeleteTables"),
                                            error.number(), error.description());
    }
    // Reached after an error too: earlier tables may have been changed by then, so the session's
    // lists and this window's list are both renewed before the report opens.
    if (sessionOpen)
        ProvisioningWindows::current().refillTables(false);
    fillServerTableList();
    ProvisioningWindows::current().showReport(report);
}

// Sends the settings of each selected table with the flag passed on. This method writes no session
// row, and the texts of all tables are gathered into one report.
void frmShowTables::resetOrUpdateTables(bool reset) {
    if (!confirmed(reset ? 1115 : 1116))
        return;
    QString report;
    for (const QString& text : selectedKeys()) {
        const TableKey<SectionCode> key = ParseTableKey<SectionCode>(text);
        UpdateTableSettings(reset, key.section, key.table, report);
    }
    ProvisioningWindows::current().showReport(report);
    // Depends on the server type alone, not on how the tables fared, and comes after the report.
    if (GetServerType() != kSecondGenerationServer)
        MsgBox(GetText(1126), PromptButtons::Ok, PromptIcon::Information);
}

// A table that fails does not stop the others. The listings and the failure lines are kept apart:
// without a failure only the message appears, while one failure among three tables shows
// everything that was listed, followed by one failure line.
void frmShowTables::retrieveScores() {
    if (!confirmed(1081))
        return;
    QString report;
    QString failures;
    {
        // Scoped to the loop, so the wait window is gone before the message or the report opens.
        const WaitWindowShown wait(GetText(1495));
        for (const QString& text : selectedKeys()) {
            const TableKey<SectionCode> key = ParseTableKey<SectionCode>(text);
            if (!ReadTableScoresFromServer(key.section, key.table, report, true))
                failures += GetText(417) + u' ' +
                            ReportTablePart(SectionLetters(key.section.value), key.table) +
                            QStringLiteral(": ") + GetText(663) + ReportLineEnd;
        }
    }
    // Saying that everything was saved is only true when every table was read and stored.
    if (failures.isEmpty())
        MsgBox(GetText(1082), PromptButtons::Ok, PromptIcon::Information);
    else
        ProvisioningWindows::current().showReport(report + ReportLineEnd + failures);
}

// The same reading without storing, hence no confirmation. The return value is not needed: a table
// whose reading breaks off leaves what it had listed, and the next one is still read.
void frmShowTables::showScores() {
    QString report;
    for (const QString& text : selectedKeys()) {
        const TableKey<SectionCode> key = ParseTableKey<SectionCode>(text);
        ReadTableScoresFromServer(key.section, key.table, report, false);
    }
    ProvisioningWindows::current().showReport(report);
}

void frmShowTables::recoverServer() {
    if (MsgBox(GetText(1085) + u' ' + GetText(1086), PromptButtons::YesNo, PromptIcon::Question, {},
               2) == PromptResult::No)
        return;
    // The window closes whatever the outcome, so its list is not read again here.
    RecoverServerInWindows();
    accept();
}

// Compares key texts, so the format must match the one fillServerTableList() stores: code 2 and
// table 14 look for "2-14", and a match in the third row returns 3.
int frmShowTables::tableItem(const TableKey<SectionCode>& key) const {
    const QString wanted = QString::number(key.section.value) + u'-' + QString::number(key.table);
    for (int i = 0; i < m_tables->topLevelItemCount(); ++i)
        if (m_tables->topLevelItem(i)->data(0, kKeyRole).toString() == wanted)
            return i + 1;
    return 0;
}

// Takes the index tableItem() returns. For 0 the lookup asks for row -1, gets null and nothing
// changes. Every state other than 2 shows green.
void frmShowTables::showLogState(int item, int16_t state) {
    if (QTreeWidgetItem* row = m_tables->topLevelItem(item - 1))
        showPicture(row, state == kLoggedOff ? kRedPicture : kGreenPicture);
}

// The modifiers must be exactly Ctrl, so Ctrl+Shift+A is not taken. True tells the caller that the
// key has been used up.
bool frmShowTables::selectAllOnKey(const QKeyEvent* event) {
    if (event->key() != Qt::Key_A || event->modifiers() != Qt::ControlModifier)
        return false;
    m_tables->selectAll();
    return true;
}

// Serves releases that arrive at the window itself; those of its controls pass through
// eventFilter() first.
void frmShowTables::keyReleaseEvent(QKeyEvent* event) {
    if (!selectAllOnKey(event))
        QDialog::keyReleaseEvent(event);
}

bool frmShowTables::eventFilter(QObject* watched, QEvent* event) {
    // The window sees the keys before its controls do, whichever has the focus.
    if (event->type() == QEvent::KeyRelease && watched != this)
        if (const auto* control = qobject_cast<QWidget*>(watched);
            control != nullptr && control->window() == this)
            return selectAllOnKey(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

} // namespace tally
