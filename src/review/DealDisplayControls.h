#pragma once

// The small display controls of the score-correction dialog: the deal diagram (four hands), the
// double-dummy table and the high-card points of the four hands. They show what they are given
// and read nothing themselves; their fixed texts follow the program's language.

#include <QString>
#include <QWidget>
#include <array>

class QLabel;

namespace tally {

// A holding ("AKT92") with its card letters in the current language: the honours as the
// language writes them and "T" as "10" ("AK1092" in English, "AHVB" for AKQJ in Dutch).
QString LocalizeCardLetters(const QString& holding);

// One hand: the four suit signs and the holdings beside them.
class side final : public QWidget {
public:
    explicit side(QWidget* parent = nullptr);
    // Shows the holdings, spades first; an empty holding (a void) shows "-". The side name is
    // not shown.
    void init(const QString& sideName, const QString& spades, const QString& hearts,
              const QString& diamonds, const QString& clubs);

private:
    std::array<QLabel*, 4> m_holdings{};
};

// The deal diagram: the four hands around the compass letters.
class Table final : public QWidget {
public:
    explicit Table(QWidget* parent = nullptr);
    // The holdings of the hand named "North", "East", "South" or "West" (exactly); any other
    // name changes nothing.
    void initSideOfTable(const QString& sideName, const QString& spades, const QString& hearts,
                         const QString& diamonds, const QString& clubs);

private:
    std::array<side*, 4> m_hands{}; // North, East, South, West
};

// One row of the double-dummy table: the seat letter and five values, clubs to notrump on the
// screen.
class DDSLineUserControl final : public QWidget {
public:
    explicit DDSLineUserControl(QWidget* parent = nullptr);
    // Each value right-aligned in two characters ("4" shows " 4"; "" shows two blanks).
    void init(const QString& seatLetter, const QString& spades, const QString& hearts,
              const QString& diamonds, const QString& clubs, const QString& notrump);

private:
    QLabel* m_seat = nullptr;
    std::array<QLabel*, 5> m_values{}; // spades, hearts, diamonds, clubs, notrump
};

// The double-dummy table: rows North, South, East, West under the strain headings.
class DDSUserControl final : public QWidget {
public:
    explicit DDSUserControl(QWidget* parent = nullptr);
    // The row of the seat named "North", "East", "South" or "West" (exactly) gets its seat
    // letter and the five values; any other name changes nothing.
    void init(const QString& sideName, const QString& spades, const QString& hearts,
              const QString& diamonds, const QString& clubs, const QString& notrump);

private:
    std::array<DDSLineUserControl*, 4> m_rows{}; // North, East, South, West
};

// The high-card points of the four hands in a compass.
class HCPUserControl final : public QWidget {
public:
    explicit HCPUserControl(QWidget* parent = nullptr);
    void init(const QString& north, const QString& east, const QString& south, const QString& west);

private:
    std::array<QLabel*, 4> m_points{}; // North, East, South, West
};

} // namespace tally
