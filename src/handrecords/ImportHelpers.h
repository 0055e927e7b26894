#pragma once

// What the hand-record readers share: the file as bytes and as lines, the overwrite question
// of a section that already has deals, and the frame that stores a whole file or nothing.

#include "database/DealRows.h"
#include "platform/Error.h"
#include "platform/db/Database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace tally {

// The whole file; a missing or unreadable file raises the file error naming the path.
QByteArray ReadByteArray(const QString& path);
// Windows-1252, one character per byte, zero bytes too: a record's fields that are never read
// may hold them, and cutting there would lose the fields after them.
QString ByteArrayToString(const QByteArray& bytes);
// Consecutive pieces of `length` characters, the last one shorter; an empty text gives one
// empty piece.
QStringList SplitString(const QString& text, int length);
// The file's lines through Windows-1252, a UTF-8 byte-order mark at the start of any line left
// out; a line ends at CR LF, a lone CR or a lone LF. A file with a zero byte is no plain text
// (UTF-16, for one): that raises the error saying so.
QStringList ReadTextLines(const QString& path);
// The text with every character that cannot be shown written as "(code N)".
QString ReadableText(const QString& text);
// High-card points: A 4, K or H 3, Q or V 2, J or B 1, upper case only.
int CountHighCardPoints(const QString& holding);

// Adds one row with the fields and values given (in the same order).
void InsertRow(db::Database& session, const QString& table, const QStringList& fields,
               const db::Params& values);
// An error that refuses the whole file, also in a reader that leaves out a bad game and goes
// on: the next game would fail the same way.
class FileRefusal : public TmError {
public:
    using TmError::TmError;
};

// The board number a record gets, rounded to a whole number; a board outside 1 to 32767 refuses
// the file (FileRefusal naming the number).
int BoardNumber(double number);

// What keeps the sixteen holdings (in the order of HoldingFields()) from being dealt: every
// hand without thirteen cards and the first character of each hand that is no card or, when
// there are none of these, a card held twice. Empty for four hands of thirteen distinct cards
// only: sixteen voids are no deal either, and the analysis and the exports would trip over it.
QString DealFault(const QStringList& holdings);

// Adds the section's deal row: `holdings` in the order of HoldingFields(). A board outside 1 to
// 32767 raises FileRefusal; a deal that cannot be dealt raises the error naming the board.
void StoreHandRecord(db::Database& session, int section, int board, const QStringList& holdings);

// What an import passed over, each with its place in the file and the reason, for the one
// message that ends the import: the first few named, the rest counted.
class LeftOutList {
public:
    // The message's first line, "<path>, section <letter>: <stored> stored, <left out> left
    // out.", the two counts given as their texts.
    static QString heading(const QString& path, int section, const QString& stored,
                           const QString& leftOut);
    void add(const QString& place, const QString& reason);
    // Named however many come before it: what it tells concerns more than its own place.
    void addAlwaysNamed(const QString& place, const QString& reason);
    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // "\r\nplace: reason." for each of the first few, then how many more there are, then those
    // always named.
    QString text() const;

private:
    QStringList m_named;
    QStringList m_alwaysNamed;
    qsizetype m_count = 0;
};

// "1 game", "3 games".
QString Counted(qsizetype count, const QString& unit);

// Asks before a section's deals are overwritten and then deletes its deals and analyses, in
// the caller's transaction. A section without deals loses its stale analyses without a
// question. True when the user keeps the section as it is.
bool PrepareSectionImport(db::Database& session, int section);

// Runs a reader's work for one section in one transaction: the overwrite question, then
// `read`, which stores the rows. Either every row of the file and the deletion commit
// together, or (the user kept the section, `read` said stop, the file held no deal, or
// anything raised) nothing of it stays. A failure shows one error box naming the file and the
// place, unless `rethrow`, which hands it to the caller instead. True when the file was stored.
class SectionImport {
public:
    SectionImport(int section, QString path) : m_section(section), m_path(std::move(path)) {}

    // `read` returns false to give up quietly (the user said stop after a message of its own).
    bool run(const std::function<bool(db::Database&, QString& where)>& read,
             bool rethrow = false) const;

private:
    int m_section;
    QString m_path;
};

} // namespace tally
