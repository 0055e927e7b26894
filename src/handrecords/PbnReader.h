#pragma once

// The PBN reader: the deal of every game of a PBN file as a HandRecord row of the section and,
// where the game carries an OptimumResultTable after its board and deal (or, in games run
// together, one that can be no other game's, on either side), the double-dummy table with the
// hands' high-card points as a HandEvaluation row.

#include "handrecords/ImportHelpers.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace tally {

class PbnReader {
public:
    PbnReader(int section, QString path) : m_section(section), m_path(std::move(path)) {}

    // The whole file in one transaction. A damaged game is left out whole and the file goes
    // on; a file that cannot be read, or the user keeping the section's deals, stores nothing.
    // What was left out, games and double-dummy tables, is told in one message at the end.
    // True when the file was stored.
    bool importFile();

    // A line of the file with its comments left out, and its line number for messages.
    struct Line {
        int number = 0;
        QString text;
    };
    using Lines = std::vector<Line>;
    // A double-dummy table of a game: its tag line among the game's lines, and why it is left
    // out (empty when it is read as the game's own analysis).
    struct GameTable {
        size_t at = 0;
        QString leftOut;
    };
    using GameTables = std::vector<GameTable>;

private:
    // One game's lines in file order with its tables (`endsFile`: the file ends with its last
    // line). The tables left out are named whatever becomes of the game.
    void importGame(const Lines& game, const GameTables& tables, bool endsFile);
    // The lines of the double-dummy table whose tag is at `tag`, blanks made single.
    static QStringList tableLines(const Lines& game, size_t tag);
    // Names every board of lines whose games are not read, for `reason`, and their tables.
    void leaveOutBoards(const Lines& lines, const GameTables& tables, const QString& reason);
    // Why a game stored no deal; empty when it stored one (its key in `storedKey`), holds
    // neither board nor deal, or gives again the deal of a board already stored (as a file of
    // results does, a game for each table).
    // `tables`: the tag lines of the game's own tables, none of them blank.
    QString importGameRows(const Lines& game, const std::vector<size_t>& tables,
                           QString& storedKey);
    // The double-dummy table whose 20 lines start at `first`; true when the row was stored,
    // which needs all 20 fields, each a trick count from 0 to 13. A table left out is named
    // in the message at the end, unless none of its lines holds a trick count (the exports
    // write it so for a board not analysed).
    bool importOptimumResultTable(int board, size_t first, const Lines& game);
    // A game that gives a board already stored: why it is named, or empty for the same deal
    // again. Its double-dummy tables (the indexes of their tag lines) are named when the board
    // has none stored.
    QString repeatedBoard(int board, const Lines& game, const std::vector<size_t>& tables);
    QString key(int board) const;
    // "line N, board B" of the game being read.
    QString place(int line) const;
    QString leftOutNotice() const;

    int m_section;
    QString m_path;
    struct StoredDeal {
        int line = 0; // the first line of the game that stored it
        QStringList holdings;
        int analysedAt = 0; // the line of its stored double-dummy table's tag
        QStringList table;  // that table's lines, blanks made single
    };
    QHash<QString, StoredDeal> m_storedBoards; // by "S<section>B<board>"
    // The game being read: its first line in the file and its board as written.
    int m_gameLine = 0;
    QString m_gameBoard;
    int m_storedGames = 0;
    LeftOutList m_leftOutGames;
    LeftOutList m_leftOutTables;
    // Some table left out stands in a game left out too: not every deal of theirs is stored.
    bool m_tablesOfGamesLeftOut = false;
};

bool ImportPBNFile(int section, const QString& path);

} // namespace tally
