/*
 * Lists the rows of the Session table and lets the user edit name, date, time and app visibility,
 * and upload one session by hand. Selecting a row copies it into the boxes; typing is mirrored to
 * the row at once, but the database is written only when a box loses focus. The visibility tick is
 * written immediately, from either the check box or the list. Rows, boxes and database are kept in
 * step by the m_filling flag, which stops a change made by code from being handled as a user's
 * edit, and by reading the stored value back when a write fails.
 */
#include "database/SessionsDialog.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/TextFit.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/DateTimeEntry.h"
#include "database/EditorMessages.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "platform/LocaleFormats.h"
#include "platform/PromptService.h"
#include "platform/Twips.h"
#include "platform/VbHelpers.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace tally {

namespace {

const QString kForm = QStringLiteral("frmSessionDetails");
const QString kLineBreak = QStringLiteral("\n");
const QString kEllipsis = QStringLiteral(".....");
// The number of upload check boxes. uploadParts addresses them by the fixed indices 0 to 4, so
// their order in m_uploadDetails carries meaning.
constexpr int kUploadParts = 5;

} // namespace

// Marks programmatic changes of the controls, which the change handlers leave alone.
class frmSessionDetails::FillScope {
public:
    // m_flag is a reference to the dialog's own flag, and m_old takes its value before the body
    // sets it. This relies on m_flag being declared before m_old.
    explicit FillScope(frmSessionDetails& dialog) : m_flag(dialog.m_filling), m_old(m_flag) {
        m_flag = true;
    }
    // Restores the earlier value instead of clearing the flag, so a scope that ends inside another
    // one leaves the outer one in force. It also runs when an exception leaves the block.
    ~FillScope() { m_flag = m_old; }
    FillScope(const FillScope&) = delete;
    FillScope& operator=(const FillScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

// Builds the controls and their connections only; texts and rows wait for the first show. The
// upload button is a child of the group box, so hiding the box hides the button, and its
// coordinates are relative to the box.
frmSessionDetails::frmSessionDetails(SessionsDialogServices services, QWidget* owner)
    : QDialog(owner), m_services(std::move(services)), m_list(new QTreeWidget(this)),
      m_nameLabel(new QLabel(this)), m_dateLabel(new QLabel(this)), m_timeLabel(new QLabel(this)),
      m_name(new QLineEdit(this)), m_date(new QLineEdit(this)), m_time(new QLineEdit(this)),
      m_showInApp(new QCheckBox(this)), m_manualUpload(new QGroupBox(this)),
      m_upload(new QPushButton(m_manualUpload)), m_close(new QPushButton(this)) {
    setObjectName(kForm);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_nameLabel->setObjectName(QStringLiteral("lblName"));
    m_dateLabel->setObjectName(QStringLiteral("lblDate"));
    m_timeLabel->setObjectName(QStringLiteral("lblTime"));
    m_name->setObjectName(QStringLiteral("txtName"));
    m_date->setObjectName(QStringLiteral("txtDate"));
    m_time->setObjectName(QStringLiteral("txtTime"));
    m_showInApp->setObjectName(QStringLiteral("chkShowInApp"));
    m_manualUpload->setObjectName(QStringLiteral("fraManualUpload"));
    m_upload->setObjectName(QStringLiteral("cmdUpload"));
    m_close->setObjectName(QStringLiteral("cmdClose"));

    // Designed layout, in pixels: wide enough for the longest language's captions.
    resize(620, 326);
    m_list->setGeometry(8, 8, 604, 72);
    m_nameLabel->setGeometry(8, 84, 190, 16);
    m_dateLabel->setGeometry(206, 84, 90, 16);
    m_timeLabel->setGeometry(304, 84, 80, 16);
    m_name->setGeometry(8, 100, 190, 22);
    m_date->setGeometry(206, 100, 90, 22);
    m_time->setGeometry(304, 100, 80, 22);
    m_showInApp->setGeometry(392, 100, 220, 22);
    m_manualUpload->setGeometry(8, 132, 604, 148);
    for (int i = 0; i < kUploadParts; ++i) {
        auto* part = new QCheckBox(m_manualUpload);
        part->setObjectName(QStringLiteral("chkUploadDetails"));
        part->setProperty("index", i);
        // Fills two columns of up to three rows: index 2 lands at x 12, y 80, and index 4 at x
        // 308, y 52.
        part->setGeometry(12 + 296 * (i / 3), 24 + 28 * (i % 3), 288, 22);
        // The captions take consecutive text numbers, 1647 to 1651, in index order.
        TagCaption(part, 1647 + i);
        m_uploadDetails << part;
    }
    m_upload->setGeometry(12, 108, 580, 28);
    m_close->setGeometry(512, 290, 100, 28);

    TagCaption(m_showInApp, 1642);
    TagCaption(m_nameLabel, 1643);
    TagCaption(m_dateLabel, 1417);
    TagCaption(m_timeLabel, 1644);
    TagCaption(m_manualUpload, 1645);
    TagCaption(m_upload, 1646);
    TagCaption(m_close, 3);

    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(4);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    // The three boxes report a loss of focus through eventFilter, which is where their values
    // reach the database.
    for (QLineEdit* box : {m_name, m_date, m_time})
        box->installEventFilter(this);
    // textChanged also fires when code calls setText, so these three handlers test m_filling
    // first.
    connect(m_name, &QLineEdit::textChanged, this, &frmSessionDetails::nameChanged);
    connect(m_date, &QLineEdit::textChanged, this, &frmSessionDetails::dateChanged);
    connect(m_time, &QLineEdit::textChanged, this, &frmSessionDetails::timeChanged);
    // clicked is emitted for a user's action but not for setChecked, so filling the box from a row
    // writes nothing.
    connect(m_showInApp, &QCheckBox::clicked, this, &frmSessionDetails::showInAppClicked);
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { itemSelected(item); });
    // Fires for a change in any column, by code or by user; the handler picks out the user's
    // ticks.
    connect(m_list, &QTreeWidget::itemChanged, this, &frmSessionDetails::itemChanged);
    connect(m_upload, &QPushButton::clicked, this, &frmSessionDetails::upload);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

// --- Loading and closing ---

void frmSessionDetails::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown again after being hidden; loading a second time would append every
    // session to the list once more.
    if (m_loaded)
        return;
    m_loaded = true;
    load();
}

// Translates the captions, sets up the columns, reads the sessions and selects the first one. A
// database error is reported and the dialog still opens, with the rows read up to then.
void frmSessionDetails::load() {
    LocalizeControls(this);
    setWindowTitle(RemoveAccelerator(GetText(255)));
    QStringList headers;
    for (int i = 0; i < 4; ++i)
        headers << GetText(2490 + i);
    m_list->setHeaderLabels(headers);
    // Each column at least its designed width, and as wide as its header and its values.
    for (int i = 0; i < 4; ++i) {
        // The designed widths are themselves texts, numbers 2494 to 2497, holding a count of
        // twips.
        m_list->setColumnWidth(i, TwipsToPixels(Val(GetText(2494 + i))));
        FollowColumnContents(m_list, i);
    }
    try {
        // Limits typing to what the Name field can hold, so a long name is stopped in the box.
        // Without the table or the field no limit is set here.
        if (const auto table =
                OpenSession.SessionDatabase.findTableDef(QStringLiteral("Session"))) {
            if (const db::FieldDef* name = table->field(QStringLiteral("Name")))
                m_name->setMaxLength(name->textSize());
        }
        loadSessions();
    } catch (const TmError& error) {
        ReportEditorError(error);
    }
    // At a new session the manual upload is left out: its group disappears, the window becomes
    // shorter and the Close button moves up into the freed space.
    if (pubShowAtNewSession) {
        m_manualUpload->hide();
        resize(width(), TwipsToPixels(3000));
        m_close->move(m_close->x(), TwipsToPixels(2000));
    }
    writeAppLog(QStringLiteral("Session form loaded."), pubShowAtNewSession);
    // Making the first row current triggers itemSelected, which fills the boxes and sets the
    // upload controls. This has to follow loadSessions, and with no rows the boxes stay empty.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

void frmSessionDetails::loadSessions() {
    // Each item belongs to the list from its construction, so every setter below emits
    // itemChanged. Without this scope, setting the tick would be taken for a user's click and
    // written back to the database.
    FillScope filling(*this);
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT * FROM "Session" ORDER BY "ID")"));
    for (; !rows.eof(); rows.moveNext()) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setText(int(Column::Name), rows[QStringLiteral("Name")].toText());
        item->setText(int(Column::Date), DateTimeValueText(rows[QStringLiteral("Date")]));
        item->setText(int(Column::Time), DateTimeValueText(rows[QStringLiteral("Time")]));
        item->setCheckState(int(Column::ShowInApp), rows[QStringLiteral("ShowInApp")].toBool()
                                                        ? Qt::Checked
                                                        : Qt::Unchecked);
        // The session number travels invisibly in the tick column's user data; sessionId reads it
        // from there for every query on the row.
        item->setData(int(Column::ShowInApp), Qt::UserRole, rows[QStringLiteral("ID")].toInt32());
    }
    WidenFollowingColumns(m_list);
}

// Accepting and rejecting the dialog both end here, so the new-session flag is cleared however the
// dialog is closed, and the next opening shows the manual upload unless the flag is set again.
void frmSessionDetails::done(int result) {
    pubShowAtNewSession = false;
    writeAppLog(QStringLiteral("Session form unloaded."), false);
    QDialog::done(result);
}

void frmSessionDetails::writeAppLog(const QString& event, bool sessionStart) const {
    // The app password stays out of the log.
    WriteAppLog(event + QStringLiteral(" sessionstart=") + BoolText(sessionStart) +
                QStringLiteral("; setting=") + AppSettingsForLog() + QStringLiteral("; data=") +
                BuildSessionSummary());
}

// Joins each row as number, name, date, time and tick, separated by commas and ended by a slash.
// Two sessions give two slash-ended records; an empty list gives an empty text. The values come
// from the list, not the database, so they include edits not yet written.
QString frmSessionDetails::BuildSessionSummary() const {
    QString summary;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        summary += QString::number(sessionId(item)) + QLatin1Char(',');
        for (const Column column : {Column::Name, Column::Date, Column::Time})
            summary += item->text(int(column)) + QLatin1Char(',');
        summary +=
            BoolText(item->checkState(int(Column::ShowInApp)) == Qt::Checked) + QLatin1Char('/');
    }
    return summary;
}

// --- Selection ---

QTreeWidgetItem* frmSessionDetails::selectedItem() const {
    return m_list->currentItem();
}

// Needs a non-null item made by loadSessions. The narrowing to 16 bits matches the integer type of
// the Session table's ID field.
int16_t frmSessionDetails::sessionId(const QTreeWidgetItem* item) const {
    return int16_t(item->data(int(Column::ShowInApp), Qt::UserRole).toInt());
}

void frmSessionDetails::itemSelected(QTreeWidgetItem* item) {
    // The current item is null when the list has none, and then the boxes keep their content.
    if (!item)
        return;
    const bool shown = item->checkState(int(Column::ShowInApp)) == Qt::Checked;
    {
        // Without this scope each setText would run its change handler, which would write the text
        // back into the row and, at a new session, store it as the game name.
        FillScope filling(*this);
        m_name->setText(item->text(int(Column::Name)));
        m_date->setText(item->text(int(Column::Date)));
        m_time->setText(item->text(int(Column::Time)));
        m_showInApp->setChecked(shown);
    }
    EnableUploadControls(shown);
}

// Ties uploading to the visibility tick: a session not shown in the app cannot be uploaded from
// here. The parts are only disabled, so their own ticks survive a switch to another session.
void frmSessionDetails::EnableUploadControls(bool enable) {
    // Without the app-server publication there is nothing to upload with.
    const bool possible = enable && m_services.upload;
    m_upload->setEnabled(possible);
    for (QCheckBox* part : m_uploadDetails)
        part->setEnabled(possible);
}

// --- Editing ---

bool frmSessionDetails::eventFilter(QObject* watched, QEvent* event) {
    // Leaving a box writes it; a context menu opening over it is no leaving.
    if (event->type() == QEvent::FocusOut && !m_filling && selectedItem() &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // The value goes to the row selected at this moment. Reasons other than a popup count as
        // leaving, including a switch to another window, and the value is written even if it was
        // not changed.
        if (watched == m_name)
            leaveName();
        else if (watched == m_date)
            leaveDate();
        else if (watched == m_time)
            leaveTime();
    }
    // The event is passed on in every case, so the box still does its own focus handling.
    return QDialog::eventFilter(watched, event);
}

void frmSessionDetails::nameChanged(const QString& text) {
    if (m_filling || !selectedItem())
        return;
    FillScope filling(*this);
    selectedItem()->setText(int(Column::Name), text);
    // At a new session the name is also the game name setting, which follows every keystroke,
    // while the Session row waits until the box is left.
    if (pubShowAtNewSession)
        RememberSetting(SettingKeys::GameName, text,
                        QStringLiteral("frmSessionDetails.txtName_Change"));
}

void frmSessionDetails::dateChanged(const QString& text) {
    if (m_filling || !selectedItem())
        return;
    FillScope filling(*this);
    const auto date = ParseUserDate(text);
    // The row shows the date in its normal short form as soon as the entry can be parsed, and the
    // raw text until then. The box itself is not reformatted, which would disturb the typing.
    selectedItem()->setText(int(Column::Date), date ? ShortDateText(*date) : text);
}

void frmSessionDetails::timeChanged(const QString& text) {
    if (m_filling || !selectedItem())
        return;
    FillScope filling(*this);
    const auto time = ParseUserTime(text);
    selectedItem()->setText(int(Column::Time), time ? TimeText(*time) : text);
}

void frmSessionDetails::leaveName() {
    writeField(QStringLiteral("Name"), m_name->text());
}

void frmSessionDetails::leaveDate() {
    const auto date = ParseUserDate(m_date->text());
    // An entry that cannot be parsed is passed on as an invalid QVariant, which writeEntry treats
    // as a refusal. leaveTime does the same.
    writeEntry(QStringLiteral("Date"), date ? QVariant(*date) : QVariant());
}

void frmSessionDetails::leaveTime() {
    const auto time = ParseUserTime(m_time->text());
    writeEntry(QStringLiteral("Time"), time ? QVariant(*time) : QVariant());
}

void frmSessionDetails::writeEntry(const QString& field, const QVariant& value) {
    if (value.isValid()) {
        writeField(field, value);
        return;
    }
    // Nothing has been written at this point, so restoring brings back the last stored value in
    // both the box and the row.
    MsgBox(GetText(428), PromptButtons::Ok, PromptIcon::Exclamation);
    restoreField(field);
}

// Needs a selected row, which eventFilter checks before it calls the leave methods. A column name
// cannot be bound as a parameter, so it is inserted into the statement; the callers pass only the
// fixed names Name, Date and Time. The value itself is bound.
void frmSessionDetails::writeField(const QString& field, const QVariant& value) {
    try {
        OpenSession.SessionDatabase.execute(
            QStringLiteral(R"(UPDATE "Session" SET "%1"=? WHERE "ID"=?)").arg(field),
            {value, sessionId(selectedItem())});
    } catch (const TmError& error) {
        ReportEditorError(error);
        // The box and the row already show the refused value; reading the field back makes them
        // agree with the database again.
        restoreField(field);
    }
}

void frmSessionDetails::restoreField(const QString& field) {
    QTreeWidgetItem* item = selectedItem();
    QString text;
    try {
        const db::Value stored = OpenSession.SessionDatabase.lookup(
            QStringLiteral(R"(SELECT "%1" FROM "Session" WHERE "ID"=?)").arg(field),
            {sessionId(item)});
        text = field == QLatin1String("Name") ? stored.toText() : DateTimeValueText(stored);
    } catch (const TmError& error) {
        ReportEditorError(error);
        // If the stored value cannot be read either, the typed text stays where it is.
        return;
    }
    // Box and row are both set here, so the scope keeps the change handlers from processing the
    // restored text as typing.
    FillScope filling(*this);
    if (field == QLatin1String("Name")) {
        m_name->setText(text);
        item->setText(int(Column::Name), text);
    } else if (field == QLatin1String("Date")) {
        m_date->setText(text);
        item->setText(int(Column::Date), text);
    } else {
        m_time->setText(text);
        item->setText(int(Column::Time), text);
    }
}

// --- Show in app ---

void frmSessionDetails::showInAppClicked() {
    if (m_filling || !selectedItem())
        return;
    const bool shown = m_showInApp->isChecked();
    {
        // Ticking the row emits itemChanged, which would apply the same change a second time; the
        // scope leaves the single call below.
        FillScope filling(*this);
        selectedItem()->setCheckState(int(Column::ShowInApp), shown ? Qt::Checked : Qt::Unchecked);
    }
    applyShowInApp(selectedItem(), shown);
}

void frmSessionDetails::itemChanged(QTreeWidgetItem* item, int column) {
    if (m_filling || column != int(Column::ShowInApp))
        return;
    const bool shown = item->checkState(int(Column::ShowInApp)) == Qt::Checked;
    // The toggled item's own row, whichever item is selected.
    applyShowInApp(item, shown);
}

// Both ways of ticking meet here, after the row already shows the new state. The method stores it,
// then brings the check box and the upload controls into line.
void frmSessionDetails::applyShowInApp(QTreeWidgetItem* item, bool shown) {
    try {
        OpenSession.SessionDatabase.execute(
            QStringLiteral(R"(UPDATE "Session" SET "ShowInApp"=? WHERE "ID"=?)"),
            {shown, sessionId(item)});
    } catch (const TmError& error) {
        ReportEditorError(error);
        // Undoes the tick and lets the rest run with the old state. For example, if ticking a
        // hidden session fails, shown turns from true to false, the row is unticked, and the check
        // box and upload controls below follow.
        shown = !shown;
        FillScope filling(*this);
        item->setCheckState(int(Column::ShowInApp), shown ? Qt::Checked : Qt::Unchecked);
    }
    // The check box and upload controls describe the selected session, so a tick on another row
    // must not touch them.
    if (item == selectedItem()) {
        {
            FillScope filling(*this);
            m_showInApp->setChecked(shown);
        }
        EnableUploadControls(shown);
    }
    // Runs after a failed write as well; the callback is optional.
    if (m_services.loadSectionTable)
        m_services.loadSectionTable();
}

// --- Manual upload ---

void frmSessionDetails::upload() {
    AppUploadServices* services = m_services.upload;
    QTreeWidgetItem* item = selectedItem();
    if (!services || !item)
        return;
    bool anyPart = false;
    for (const QCheckBox* part : m_uploadDetails)
        anyPart = anyPart || part->isChecked();
    // With no part ticked there is nothing to send, so the user is told before the status window
    // opens.
    if (!anyPart) {
        MsgBox(GetText(1144), PromptButtons::Ok, PromptIcon::Information);
        return;
    }
    // Stays disabled for the whole run, so a second click cannot start another upload while this
    // one is under way.
    m_upload->setEnabled(false);
    services->showStatusWindow(this);
    try {
        const QString guid =
            OpenSession.SessionDatabase
                .lookup(QStringLiteral(R"(SELECT "GUID" FROM "Session" WHERE "ID"=?)"),
                        {sessionId(item)})
                .toText();
        uploadParts(guid);
    } catch (const TmError& error) {
        // An error that names no source is given this handler's name; one that already has a
        // source keeps it.
        ShowErrorMessage(
            error.source().isEmpty() ? error.at(QStringLiteral("cmdUpload_Click")) : error, kForm);
    }
    // Reached after success, after a refused connection and after a caught error, so the timer is
    // started and the button enabled again in each case.
    services->startTimerToUnload();
    m_upload->setEnabled(true);
}

// Runs the ticked parts in a fixed order over one initialized connection, and sends nothing when
// that cannot be set up. The caller has already made sure that the upload services exist.
void frmSessionDetails::uploadParts(const QString& guid) {
    AppUploadServices& services = *m_services.upload;
    const QString club = GetClubNumber();
    const QString password = GetAppPassword();
    if (!services.initializeCommunication(club, password, GetEndPoint()))
        return;
    const auto checked = [this](int part) { return m_uploadDetails[part]->isChecked(); };
    // Part 2 goes along as an argument when the session itself is uploaded. With 0 and 2 ticked
    // this one call covers both and the block for part 2 is skipped; with only 2 ticked that block
    // makes its three calls.
    if (checked(0))
        services.uploadNewSession(guid, checked(2));
    if (checked(1))
        services.uploadBoardResults(guid);
    if (checked(2) && !checked(0)) {
        services.uploadHandRecords(guid);
        services.analyseMissingBoards(guid);
        services.uploadBoardAnalysis(guid);
    }
    if (checked(3))
        uploadRankings(guid, club, password);
    // Comes last, after the other ticked parts have had their turn.
    if (checked(4))
        services.finishAppSessions(guid);
}

// Sends rankings, then board percentages. The halves are independent: an empty or refused ranking
// still lets the percentages go out, while an exception ends both and is handled in upload.
void frmSessionDetails::uploadRankings(const QString& guid, const QString& club,
                                       const QString& password) {
    AppUploadServices& services = *m_services.upload;
    const auto report = [&services](bool sent, bool programFailure) {
        services.updateStatus(sent, GetText(sent ? 760 : 770) + kLineBreak, {}, programFailure);
    };
    // Having nothing to send is shown as a normal status, not as a failure.
    const auto noData = [&services] {
        services.updateStatus(true, GetText(767) + kLineBreak, {}, false);
    };

    services.updateStatus(true, GetText(773) + kEllipsis, {}, false);
    const QVariantList rankings = services.sessionRankings(guid);
    if (rankings.isEmpty()) {
        noData();
    } else {
        const AppRequestOutcome sent =
            services.updateSessionRankings(club, password, guid, rankings);
        // Only the rankings request can tell a program failure from a refusal; for the percentages
        // below, false is passed instead.
        report(sent.accepted, sent.programFailure);
    }

    services.updateStatus(true, GetText(774) + kEllipsis, {}, false);
    const QVariantList percentages = services.boardPercentages(guid);
    if (percentages.isEmpty())
        noData();
    else
        report(services.updateBoardPercentages(club, password, guid, percentages), false);
}

} // namespace tally
