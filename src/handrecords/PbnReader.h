#pragma once

// The PBN reader: the deal of every game of a PBN file as a HandRecord row of the section and,
// where the game carries an OptimumResultTable after its board and deal, the double-dummy
// table with the hands' high-card points as a HandEvaluation row.

#include <QSet>
#include <QString>
#include <QStringList>

namespace tally {

class PbnReader {
public:
    PbnReader(int section, QString path) : m_section(section), m_path(std::move(path)) {}

    // The whole file in one transaction. A damaged game is left out whole after one error box
    // naming its line, and the file goes on; a file that cannot be read, or the user keeping
    // the section's deals, stores nothing. True when the file was stored.
    bool importFile();

    // One game's lines in file order (`firstLine`: its line number in the file, for messages).
    void importGame(const QStringList& lines, int firstLine);
    // The double-dummy table whose 20 lines start at `first`; true when the row was stored,
    // which needs all 20 fields.
    bool importOptimumResultTable(int board, qsizetype first, const QStringList& lines);

private:
    void importGameRows(const QStringList& lines, QStringList& storedKeys);
    QString key(int board) const;

    int m_section;
    QString m_path;
    QSet<QString> m_storedBoards; // "S<section>B<board>" of every deal stored from this file
};

bool ImportPBNFile(int section, const QString& path);

} // namespace tally
