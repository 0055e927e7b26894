/*
 * Lets the operator correct the player number and name of a seat directly in a grid. A double
 * click or the Enter key opens a prompt for the current cell, and Delete blanks both cells. The
 * three ways meet in SavePlayerEntry(), which updates the seat's PlayerNumbers row, logs the
 * correction and starts the follow-ups. The grid is changed first and the row's earlier texts are
 * put back when the save is refused or fails. SavePlayerEntry() takes the seat from the grid's
 * current row, so callers may change the column before it but not the row.
 */
#include "session/provisioning/PlayerEntry.h"

#include "common/Log.h"
#include "common/MonitorGrids.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "common/ValueCrypto.h"
#include "database/PlayerLookup.h"
#include "database/SessionHandle.h"
#include "link/LinkState.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"
#include "session/LiveSessionState.h"
#include "session/SectionTable.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QTableWidget>
#include <limits>

namespace tally {

namespace {

constexpr int kLabelColumn = 1;
// These two codes are not Qt's own key values; eventFilter() translates Qt's keys into them.
constexpr int kEnterKey = 13;
constexpr int kDeleteKey = 46;
// The refusals of an entry that reaches no stored seat, "%1" the seat, "%2" the round.
constexpr int kNoSectionText = 2752;
constexpr int kNoPlayerRowText = 2753;
constexpr int kNoPlayerRowInRoundText = 2754;

// The seat a row of the grid stands for: its section, table and round as the grid keeps them
// with the label (the round cell is empty where numbers are not entered each round), its
// direction the label's last letter ("A12-N").
struct SeatOfRow {
    SectionId section;
    int16_t table = 0;
    QString direction;
    // SavePlayerEntry() takes 0 as an entry without a round, both in the row it looks for and in
    // the wording of its refusal.
    int16_t round = 0;
};

SeatOfRow seatOfRow(const QTableWidget* grid, int row) {
    // Section, table and round come from the grid line's key; the label supplies the direction
    // alone.
    const GridLineKey key = GridLineKeyOf(grid, row, kLabelColumn);
    return {SectionId(key.section), key.number, GridCellText(grid, row, kLabelColumn).right(1),
            key.round};
}

// Today's day number plus the time of day as a fraction of a day, taken in single precision.
double EntryTimeStamp() {
    // The clock is read once, so date and time belong to the same moment even around midnight.
    const QDateTime now = Clock::current().now();
    // A day has 86400000 milliseconds, so 18:00 is 64800000 / 86400000 = 0.75.
    const float fraction = static_cast<float>(now.time().msecsSinceStartOfDay() / 86400000.0);
    // The sum is made in double. In single precision a day number near 45000 leaves steps of 1/256
    // day, more than five minutes.
    return DateSerialOf(now.date()) + static_cast<double>(fraction);
}

// A player number as typed: optional blanks, an optional sign and digits. Its value, or the
// overflow error when it is beyond the 32-bit range; nullopt when it is no number.
std::optional<qint64> typedNumber(const QString& answer) {
    // Blanks are accepted in front only: "  +12" is a number, while "12 " and "12a" are not.
    static const QRegularExpression number(QStringLiteral(R"(^ *[+-]?\d+$)"));
    if (!number.match(answer).hasMatch())
        return std::nullopt;
    bool ok = false;
    // More digits than 64 bits can hold make ok false, which ends in the same overflow error as
    // 2147483648, the first value above the 32-bit range.
    const qint64 value = answer.trimmed().toLongLong(&ok);
    if (!ok || value > std::numeric_limits<int32_t>::max() ||
        value < std::numeric_limits<int32_t>::min())
        throw TmError(ErrorNumber::Overflow, QStringLiteral("Overflow"),
                      QStringLiteral("EnterPlayerNumber"));
    return value;
}

} // namespace

PlayerEntry::PlayerEntry(QTableWidget* grid, PlayerEntryFollowUps& followUps)
    : m_grid(grid), m_followUps(followUps) {
    // The clicked row and column are dropped; the handler works from the grid's current cell.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { flePlayers_DblClick(); });
    // The filter sees key presses before the grid does, which lets eventFilter() keep Enter and
    // Delete from it.
    grid->installEventFilter(this);
}

QString PlayerEntry::cellText(int row, int column) const {
    // A cell that was never filled has no item, and reads as empty text.
    const QTableWidgetItem* item = m_grid->item(row, column);
    return item ? item->text() : QString();
}

void PlayerEntry::setCellText(int row, int column, const QString& text) {
    if (QTableWidgetItem* item = m_grid->item(row, column))
        item->setText(text);
    else
        m_grid->setItem(row, column, new QTableWidgetItem(text));
}

// Number and name are kept together because a save writes both; showEntry() is the way back.
PlayerEntry::ShownEntry PlayerEntry::shownEntry(int row) const {
    return {cellText(row, kNumberColumn), cellText(row, kNameColumn)};
}

void PlayerEntry::showEntry(int row, const ShownEntry& entry) {
    setCellText(row, kNumberColumn, entry.number);
    setCellText(row, kNameColumn, entry.name);
}

// The error box ends the failure here. The work then breaks off before its result is assigned, so
// a caller's flag that starts as false stays false and the row is restored.
template <typename Work> void PlayerEntry::reportingFailures(Work work) {
    try {
        work();
    } catch (const TmError& error) {
        ShowErrorMessage(error, QStringLiteral("frmMain"));
    }
}

void PlayerEntry::flePlayers_DblClick() {
    // The row is -1 when no cell is current, and row 0 is not open to entry either.
    if (m_grid->currentRow() <= 0)
        return;
    if (m_grid->currentColumn() == kNameColumn)
        EnterPlayerName();
    else if (m_grid->currentColumn() == kNumberColumn)
        EnterPlayerNumber();
}

void PlayerEntry::flePlayers_KeyDown(int keyCode) {
    if (keyCode == kEnterKey) {
        if (m_grid->currentRow() > 0 && m_grid->currentColumn() == kNumberColumn)
            EnterPlayerNumber();
        if (m_grid->currentRow() > 0 && m_grid->currentColumn() == kNameColumn)
            EnterPlayerName();
    }
    const int row = m_grid->currentRow();
    const int column = m_grid->currentColumn();
    // From here on only Delete matters, and only on a number or name cell below row 0.
    if (keyCode != kDeleteKey || row <= 0 || (column != kNumberColumn && column != kNameColumn))
        return;
    const ShownEntry before = shownEntry(row);
    setCellText(row, kNumberColumn, QString());
    setCellText(row, kNameColumn, QString());
    bool stored = false;
    // The stored number and name become a single blank each, not empty text, while the grid shows
    // empty cells.
    reportingFailures(
        [&] { stored = SavePlayerEntry(QStringLiteral(" "), QStringLiteral(" ")); });
    if (!stored)
        showEntry(row, before);
    m_grid->setCurrentCell(row, kNumberColumn);
}

void PlayerEntry::EnterPlayerNumber() {
    const int row = m_grid->currentRow();
    const ShownEntry before = shownEntry(row);
    try {
        const std::optional<QString> answer = PromptService::current().input(
            {GetText(1586), GetText(1587), cellText(row, m_grid->currentColumn())});
        // Cancelling, an empty answer and a text whose value is 0 leave the entry alone. Clearing
        // a seat is done with Delete.
        if (!answer || answer->isEmpty() || Val(*answer) == 0)
            return;
        // Stricter than the test above: "12a" has a leading value but is no number, and is dropped
        // without a message.
        const std::optional<qint64> value = typedNumber(*answer);
        if (!value)
            return;
        // The grid shows the plain value, so "0012" appears as 12, while the lookup and the save
        // below use the answer as typed.
        setCellText(row, m_grid->currentColumn(), QString::number(*value));
        QString name;
        // Names are looked up for 1 to 2147483646; outside that range the entry is saved with an
        // empty name.
        if (*value > 0 && *value < std::numeric_limits<int32_t>::max()) {
            name = LookupPlayerName(*answer, GetPlayerNameSource(), GetTextBasedNumberSearch());
            m_grid->setCurrentCell(row, kNameColumn);
            setCellText(row, kNameColumn, name);
        }
        // A false result means that SavePlayerEntry() has already told the operator why, so the
        // cells are just put back.
        if (!SavePlayerEntry(name, *answer))
            showEntry(row, before);
        moveToNextEmpty(kNumberColumn);
    } catch (const TmError& error) {
        // Restored before any message is shown. This covers errors from the lookup and the save,
        // which come after the number cell was changed.
        showEntry(row, before);
        // A number out of range gets a plain request to correct it; other errors show their number
        // and description. Both kinds are logged below.
        if (error.number() == ErrorNumber::Overflow)
            MsgBox(
                QStringLiteral("Invalid or too high number. Please enter a correct player number."),
                PromptButtons::Ok, PromptIcon::Exclamation);
        else
            ShowErrorMessage(error.number(), error.description(), QStringLiteral("frmMain"),
                             QStringLiteral("EnterPlayerNumber"));
        WriteLogLine(QStringLiteral("\\ErrLog.log"),
                     QStringLiteral("EnterPlayerNumber error; ErrNr=") +
                         QString::number(error.number()) + QStringLiteral("; ErrDesc=") +
                         error.description());
    }
}

void PlayerEntry::EnterPlayerName() {
    const int row = m_grid->currentRow();
    const std::optional<QString> answer = PromptService::current().input(
        {GetText(1584), GetText(1585), cellText(row, m_grid->currentColumn())});
    // An empty answer does not blank the name; it counts as a cancel.
    if (!answer || answer->isEmpty())
        return;
    const ShownEntry before = shownEntry(row);
    setCellText(row, m_grid->currentColumn(), *answer);
    // Only the column changes here; the row must stay the same for SavePlayerEntry().
    m_grid->setCurrentCell(row, kNumberColumn);
    // The update writes both fields, so the number already shown has to be passed along to be
    // kept.
    const QString number = cellText(row, kNumberColumn);
    bool stored = false;
    reportingFailures([&] { stored = SavePlayerEntry(*answer, number); });
    if (!stored)
        showEntry(row, before);
    moveToNextEmpty(kNameColumn);
}

// Looks downwards from the row below the current one and does not wrap. With 5 rows, current row 2
// and row 3 filled, it ends on row 4 whether or not that is empty; from the last row it stays
// there.
void PlayerEntry::moveToNextEmpty(int column) {
    int row = m_grid->currentRow();
    const int last = m_grid->rowCount() - 1;
    do {
        if (row < last)
            ++row;
    } while (row < last && !cellText(row, column).isEmpty());
    m_grid->setCurrentCell(row, column);
}

// Returns false after a message box when the seat cannot be stored. Database errors are not caught
// here and reach the caller, which restores the row in both cases.
bool PlayerEntry::SavePlayerEntry(const QString& name, const QString& number) {
    const int row = m_grid->currentRow();
    const QString label = cellText(row, kLabelColumn);
    const SeatOfRow seat = seatOfRow(m_grid, row);
    const SectionId section = seat.section;
    // Only a section of the section table is one of the open session's; every one of them has
    // its winners, an entry without a section none.
    if (section.value < 1 || section.value > SectionTableEntries::Size ||
        RunningSession.SectionTable[section].Winners == 0) {
        MsgBox(GetText(kNoSectionText).arg(label), PromptButtons::Ok, PromptIcon::Exclamation);
        return false;
    }
    // An update, not an insert: a seat without a PlayerNumbers row for that round is refused below
    // instead of being created. The name is stored encrypted, the number as given.
    const int changed = OpenSession.SessionDatabase.execute(
        QStringLiteral(R"(UPDATE "PlayerNumbers" SET "Name"=?, "Number"=?, "Updated"=-1,
                              "Processed"=0, "TimeLog"=?
                          WHERE "Section"=? AND "Table"=? AND "Direction"=? AND "Round"=?)"),
        {EncryptText(name), number, EntryTimeStamp(), section.value, seat.table, seat.direction,
         seat.round});
    if (changed == 0) {
        const QString refusal =
            seat.round == 0
                ? GetText(kNoPlayerRowText).arg(label)
                : GetText(kNoPlayerRowInRoundText).arg(label, QString::number(seat.round));
        MsgBox(refusal, PromptButtons::Ok, PromptIcon::Exclamation);
        return false;
    }

    const SectionEntry& entry = RunningSession.SectionTable[section];
    WriteProgramLog(entry.Letter + QString::number(seat.table) + QStringLiteral(", ") +
                    seat.direction + u' ' + GetText(719) + QStringLiteral(": ") + number +
                    QStringLiteral(" '") + name + QStringLiteral("' (manual correction)"));
    // The follow-ups come after the update has changed a row, so a refused entry is neither sent
    // nor published.
    if (StationLink.PacketMode == 1 && StationLink.ServerFound)
        m_followUps.sendChangedNames();
    if (IsSectionPublishedToApp(section.value))
        m_followUps.publishTablePlayers(entry.GUID, section.value, seat.table);
    return true;
}

bool PlayerEntry::eventFilter(QObject* watched, QEvent* event) {
    // Returning false hands the event on to the grid as usual; true, below, ends its handling
    // here.
    if (watched != m_grid || event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Qt reports the main key as Return and the one on the keypad as Enter; both open the prompt.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        flePlayers_KeyDown(kEnterKey);
        return true;
    }
    if (key == Qt::Key_Delete) {
        flePlayers_KeyDown(kDeleteKey);
        return true;
    }
    return false;
}

} // namespace tally
