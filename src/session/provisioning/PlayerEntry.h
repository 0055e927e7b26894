#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QTableWidget;

namespace tally {

// What follows a stored entry, done by the subsystems above the session: the changed names sent
// on to the terminals, and the table's players published to the app.
class PlayerEntryFollowUps {
public:
    virtual ~PlayerEntryFollowUps() = default;
    // Sends the changed player names to the terminals quietly: no wait window, the grid is not
    // refilled.
    virtual void sendChangedNames() = 0;
    // Publishes the players of one table of a section into the section's app session, logged in
    // the app log as "Players uploaded (manual entry); ...".
    virtual void publishTablePlayers(const QString& appSessionGuid, int16_t section,
                                     int16_t table) = 0;
};

// The director's entries in the players grid: a player's number (the name looked up), a name
// typed by hand, or both cleared with Delete. Each entry is stored in the seat's row of
// PlayerNumbers, logged, sent on to the terminals (while the base station is found and speaks
// the packet protocol) and published to the app (while its section is shown there), the last two
// through the follow-ups. The grid is not refilled: the cells keep what was typed until the views
// fill it from the database again.
class PlayerEntry final : public QObject {
public:
    static constexpr int kNumberColumn = 2;
    static constexpr int kNameColumn = 3;

    PlayerEntry(QTableWidget* grid, PlayerEntryFollowUps& followUps);

    void flePlayers_DblClick();
    // 13 Enter, 46 Delete; other keys do nothing.
    void flePlayers_KeyDown(int keyCode);
    void EnterPlayerNumber();
    void EnterPlayerName();
    // Stores the entry for the seat of the current row, found by the section ID, table and
    // round that the grid keeps with the row's label (GridLineKey), never by the label's
    // letters; false when that names no section of the session or no stored seat (the director
    // is told, nothing is stored). Database errors reach the caller.
    bool SavePlayerEntry(const QString& name, const QString& number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    // Makes the column current, then moves down to the first row whose cell in that column is
    // empty, or to the last row; the current row counts as filled.
    void moveToNextEmpty(int column);
    // The number and name a row shows; an entry that is not stored puts them back, so that the
    // grid never shows what the database does not hold.
    struct ShownEntry {
        QString number;
        QString name;
    };
    ShownEntry shownEntry(int row) const;
    void showEntry(int row, const ShownEntry& entry);
    // Runs a handler whose failures go to the error box.
    template <typename Work> void reportingFailures(Work work);

    QTableWidget* m_grid;
    PlayerEntryFollowUps& m_followUps;
};

} // namespace tally
