#pragma once

#include <QObject>
#include <QString>

class QTableWidget;
class QWidget;

namespace tally {

// The director's entries in the players grid: a player's number (the name looked up), a name
// typed by hand, or both cleared with Delete. Each entry is stored in the seat's row of
// PlayerNumbers, logged, sent on to the terminals and published to the app. The grid is not
// refilled: the cells keep what was typed until the views fill it from the database again.
class PlayerEntry final : public QObject {
public:
    static constexpr int kNumberColumn = 2;
    static constexpr int kNameColumn = 3;

    PlayerEntry(QTableWidget* grid, QWidget* owner);

    void flePlayers_DblClick();
    // 13 Enter, 46 Delete; other keys do nothing.
    void flePlayers_KeyDown(int keyCode);
    void EnterPlayerNumber();
    void EnterPlayerName();
    // Stores the entry for the seat of the current row; false when the seat label names no
    // section of the session (the director is told, nothing is stored). Database errors
    // reach the caller.
    bool SavePlayerEntry(const QString& name, const QString& number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    // Makes the column current, then moves down to the first row whose cell in that column is
    // empty, or to the last row; the current row counts as filled.
    void moveToNextEmpty(int column);
    // Runs a handler whose failures go to the error box.
    template <typename Work> void reportingFailures(Work work);

    QTableWidget* m_grid;
    QWidget* m_owner;
};

} // namespace tally
