/*
 * Runs the operator's choice of sections and a round against the tables listed for this computer.
 * The constructor builds and tags the widgets, and the first show event fills them through load(),
 * because the mode is set between construction and showing. A click on the update button leads
 * through update(), which checks and confirms, to updateTables(), which calls either
 * CloseTableRounds or UpdateTableMovement table by table. Both calls append to one report string,
 * which is shown when the work has ended, even after a failure part way.
 */
#include "session/movement/UpdateMovementDialog.h"

#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/Twips.h"
#include "platform/WindowWait.h"
#include "session/LiveSessionState.h"
#include "session/MovementUpdate.h"
#include "session/ProvisioningWindows.h"
#include "session/ReadPassServices.h"
#include "session/ResultsStamp.h"
#include "session/SectionTable.h"
#include "session/movement/RoundClosing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <optional>

namespace tally {

namespace {

// Serves as the dialog's object name and as the source named in its error boxes.
const QString kForm = QStringLiteral("frmUpdateMovement");

// Sets a tag only, the text id 10 giving "Loc=10" with its quotes. The tags must be final before
// load() calls LocalizeControls.
void localize(QWidget* control, int textId) {
    control->setProperty(kTagProperty, QStringLiteral("\"Loc=%1\"").arg(textId));
}

} // namespace

frmUpdateMovement::frmUpdateMovement(QWidget* owner)
    : QDialog(owner), m_roundLabel(new QLabel(this)), m_round(new QComboBox(this)),
      m_emptyRounds(new QCheckBox(this)), m_update(new QPushButton(this)),
      m_close(new QPushButton(this)), m_help(new QPushButton(this)) {
    // The group box is made first because the section list is its child and is placed in the
    // frame's coordinates, not the dialog's.
    auto* frame = new QGroupBox(this);
    m_sections = new QListWidget(frame);
    setObjectName(kForm);
    m_sections->setObjectName(QStringLiteral("lstSections"));
    m_roundLabel->setObjectName(QStringLiteral("Label1"));
    m_round->setObjectName(QStringLiteral("cboUpdateFromRound"));
    m_emptyRounds->setObjectName(QStringLiteral("chkEmptyRounds"));
    m_update->setObjectName(QStringLiteral("cmdUpdate"));
    m_close->setObjectName(QStringLiteral("cmdSluiten"));
    m_help->setObjectName(QStringLiteral("cmdHelp"));

    // Designed layout, in pixels.
    resize(440, 320);
    frame->setGeometry(8, 8, 200, 224);
    m_sections->setGeometry(8, 20, 184, 196);
    m_roundLabel->setGeometry(216, 96, 216, 32);
    m_roundLabel->setWordWrap(true);
    m_round->setGeometry(216, 132, 80, 22);
    m_emptyRounds->setGeometry(8, 240, 424, 32);
    m_update->setGeometry(8, 284, 140, 28);
    m_close->setGeometry(156, 284, 100, 28);
    m_help->setGeometry(332, 284, 100, 28);

    localize(frame, 1422);
    localize(m_roundLabel, 1423);
    localize(m_update, 10);
    localize(m_close, 3);
    localize(m_help, 7);

    // A click toggles one section and leaves the others as they are, which suits a list that
    // starts fully selected.
    m_sections->setSelectionMode(QAbstractItemView::MultiSelection);
    // Connected before the list of rounds is filled, so roundChosen() can already run while
    // loadRounds() is adding items.
    connect(m_round, &QComboBox::currentIndexChanged, this, &frmUpdateMovement::roundChosen);
    connect(m_emptyRounds, &QCheckBox::toggled, this, &frmUpdateMovement::emptyRoundsToggled);
    connect(m_update, &QPushButton::clicked, this, &frmUpdateMovement::update);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void frmUpdateMovement::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once; a second load would append the sections again and undo
    // the operator's selection.
    if (m_loaded)
        return;
    m_loaded = true;
    load();
}

void frmUpdateMovement::load() {
    // The tags set in the constructor are for the update mode. Closing rounds replaces two of them
    // here, ahead of LocalizeControls.
    if (closingRounds()) {
        localize(m_roundLabel, 1523);
        // One line, as designed: no wrapping that would need a second.
        m_roundLabel->setWordWrap(false);
        m_roundLabel->setGeometry(m_roundLabel->x(), TwipsToPixels(1740), m_roundLabel->width(),
                                  TwipsToPixels(195));
        localize(m_update, 25);
        // It stays hidden for as long as the dialog lives, since roundChosen() returns at once in
        // this mode.
        m_emptyRounds->hide();
        setWindowTitle(RemoveAccelerator(GetText(243)));
    } else {
        setWindowTitle(RemoveAccelerator(GetText(208)));
    }
    LocalizeControls(this);
    // A failure leaves the dialog open. If the sections cannot be read, loadRounds() is not
    // reached, the round list stays empty and the update button is disabled below.
    try {
        loadSections();
        loadRounds();
    } catch (const TmError& error) {
        ShowErrorMessage(error, kForm);
    }
    // Without a movement there is no round to update from.
    m_update->setEnabled(m_round->count() > 0);
    // Called directly because an empty round list sends no index change; the index is then -1,
    // which hides the check box.
    roundChosen(m_round->currentIndex());
}

void frmUpdateMovement::loadSections() {
    // The join leaves out sections without tables, and the grouping lists a section with several
    // tables once.
    QString sql = QStringLiteral(R"(SELECT s."ID", s."Letter" FROM "Tables" t
                                    JOIN "Section" s ON t."Section" = s."ID")");
    db::Params params;
    // In program mode 1 the sections are narrowed to those with a table that meets the
    // assigned-tables condition; other modes list the sections of all tables.
    if (GetProgramMode() == 1)
        sql +=
            ConditionClause(QStringLiteral("WHERE"),
                            AssignedTablesCondition(QStringLiteral(R"(t."ComputerID")")), params);
    sql += QStringLiteral(R"( GROUP BY s."ID", s."Letter" ORDER BY s."ID")");
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(sql, params);
    for (; !rows.eof(); rows.moveNext()) {
        auto* item =
            new QListWidgetItem(GetText(1426) + QLatin1Char(' ') + rows[1].toText(), m_sections);
        // The section's ID travels with the item, so sectionSelected() does not depend on the
        // localized text or on the order of the list.
        item->setData(Qt::UserRole, rows[0].toInt16());
        item->setSelected(true);
    }
    // Takes away the current item, and NoUpdate keeps the selection made above.
    m_sections->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void frmUpdateMovement::loadRounds() {
    // Max over an empty RoundData gives null rather than no row, so null is the sign that there is
    // no movement.
    const db::Value highest = OpenSession.SessionDatabase.lookup(
        QStringLiteral(R"(SELECT Max("Round") FROM "RoundData")"));
    if (highest.isNull())
        return;
    int itemData = 0;
    FillNumberCombo(1, highest.toInt16(), 1, m_round, itemData);
    m_round->setCurrentIndex(0);
}

// Index 0 is the first round and -1 means no round. The check box is offered from the second entry
// on, and its text names the chosen round in place of "%r".
void frmUpdateMovement::roundChosen(int index) {
    if (closingRounds())
        return;
    if (index <= 0) {
        // The tick is cleared as well as hidden, because updateTables() reads it without asking
        // whether the box is visible.
        m_emptyRounds->setChecked(false);
        m_emptyRounds->hide();
    } else {
        m_emptyRounds->show();
    }
    m_emptyRounds->setText(
        QString(GetText(1520)).replace(QStringLiteral("%r"), m_round->currentText()));
}

// This informs and does not ask: the tick stays set after the message is closed.
void frmUpdateMovement::emptyRoundsToggled(bool ticked) {
    if (ticked)
        MsgBox(GetText(1110) + QStringLiteral("\r\r") + GetText(1111), PromptButtons::Ok,
               PromptIcon::Exclamation);
}

// A section that is not in the list counts as not selected, so its tables are passed over.
bool frmUpdateMovement::sectionSelected(int16_t section) const {
    for (int i = 0; i < m_sections->count(); ++i) {
        const QListWidgetItem* item = m_sections->item(i);
        if (item->data(Qt::UserRole).toInt() == section)
            return item->isSelected();
    }
    return false;
}

void frmUpdateMovement::update() {
    if (m_sections->selectedItems().isEmpty()) {
        MsgBox(GetText(1033), PromptButtons::Ok, PromptIcon::Exclamation);
        return;
    }
    if (m_round->count() == 0)
        return;
    // Closing the prompt with anything but Yes leaves the dialog open with its choices intact.
    if (MsgBox(GetText(closingRounds() ? 1113 : 1112), PromptButtons::YesNo,
               PromptIcon::Exclamation, {}, 2) != PromptResult::Yes)
        return;
    hide();
    QString report;
    // Database failures are caught inside, so the report window still opens with the lines of the
    // tables handled before the failure.
    updateTables(report);
    ProvisioningWindows::current().showReport(report);
    accept();
}

void frmUpdateMovement::updateTables(QString& report) {
    ProvisioningWindows& windows = ProvisioningWindows::current();
    const int16_t chosenRound = m_round->currentText().toShort();
    const bool wholeMovement = !closingRounds() && m_emptyRounds->isChecked();
    bool changed = false;
    // Held back until the block below has ended, so that the error box does not appear while the
    // wait window is still up.
    std::optional<TmError> failure;
    {
        const WaitWindowShown wait(GetText(1424));
        try {
            windows.showOwnTables();
            for (const QString& key : ListedTableKeys(false)) {
                const TableKey<SectionId> table = ParseTableKey<SectionId>(key);
                if (!sectionSelected(table.section.value))
                    continue;
                windows.showWait(GetText(closingRounds() ? 1524 : 1425) + QLatin1Char(' ') +
                                 RunningSession.SectionTable[table.section].Letter +
                                 QLatin1Char(' ') + QString::number(table.table));
                if (closingRounds()) {
                    // The |= evaluates its right side for each table. Writing it as changed ||
                    // CloseTableRounds(...) would skip the remaining tables after the first one
                    // with a recorded board.
                    changed |=
                        CloseTableRounds(table.section, table.table, chosenRound, report).boards >
                        0;
                } else {
                    // A fresh copy for each table, so nothing done to it in the call can carry
                    // over to the next table.
                    int16_t fromRound = chosenRound;
                    UpdateTableMovement(table.section, table.table, fromRound, report,
                                        wholeMovement, false, true);
                }
                // Gives way once per table handled; tables of unselected sections do not get this
                // far.
                WindowWait::yieldOnce(WaitKind::MovementUpdate);
            }
        } catch (const TmError& error) {
            failure = error;
        }
        // Rows already stored get their views and the stamp, also when the work broke off.
        if (changed) {
            try {
                ReadPassViews::current().formatMonitorGrids();
                UpdateResultsStamp();
            } catch (const TmError& error) {
                // The first failure is the one reported; an error in this refresh counts only when
                // the tables themselves went through.
                if (!failure)
                    failure = error;
            }
        }
    }
    if (failure)
        ShowErrorMessage(*failure, kForm);
}

void ShowUpdateMovementDialog(int16_t doWhat) {
    frmUpdateMovement dialog(FindMainForm());
    // Must be set before the dialog is shown, as load() reads the mode during the first show event
    // and does not run again.
    dialog.pub_frmUpdateMovement_DoWhat = doWhat;
    RunModal(dialog);
}

} // namespace tally
