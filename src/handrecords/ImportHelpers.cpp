/*
 * Gives the hand-record readers their common steps, from the bytes of a file to the rows of a
 * section. A reader does its work inside SectionImport::run, which opens the transaction, lets
 * PrepareSectionImport clear the section, calls the reader and commits once a deal is there. In
 * between, ReadTextLines supplies the lines, and StoreHandRecord checks board and deal before
 * InsertRow writes them. Failures travel as TmError; run adds the path and the place the reader
 * last noted. LeftOutList gathers what a reader passes over, for a message of the reader's own.
 */
#include "handrecords/ImportHelpers.h"

#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionSections.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/HeldFiles.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <array>
#include <cerrno>

namespace tally {

namespace {
// The largest signed 16-bit number; BoardNumber checks against it and names it in its refusal.
constexpr int kHighestBoard = 32767;
// How many entries LeftOutList::add keeps as text; later ones raise only the count.
constexpr int kLeftOutNamed = 5;
} // namespace

QByteArray ReadByteArray(const QString& path) {
    // The director chose the file to import.
    QByteArray bytes;
    const auto failure = TryReadFile(path, bytes, Links::Follow);
    if (!failure)
        return bytes;
    if (failure->held)
        RefuseFileHeldByThisProcess(path, QStringLiteral("ReadByteArray"));
    // A missing file gets its own error number, so that a caller can tell it from one that is
    // there but cannot be read.
    if (failure->systemError == ENOENT)
        throw TmError(ErrorNumber::FileNotFound, QStringLiteral("File not found: ") + path);
    throw TmError(ErrorNumber::PathFileAccess,
                  QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + failure->reason());
}

QString ByteArrayToString(const QByteArray& bytes) {
    return FromCp1252(bytes);
}

// The length must be above zero, since the loop advances by it. Seven characters in pieces of 3
// give 3, 3 and 1, because mid() stops at the end of the text.
QStringList SplitString(const QString& text, int length) {
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += length)
        pieces.push_back(text.mid(at, length));
    if (pieces.isEmpty())
        pieces.push_back(QString());
    return pieces;
}

QStringList ReadTextLines(const QString& path) {
    const QByteArray bytes = ReadByteArray(path);
    // Every other character of UTF-16 text is a zero byte: read through the code page, each
    // field and board number would be full of them.
    if (bytes.contains('\0'))
        throw TmError(ErrorNumber::InvalidArgument,
                      GetText(1152) +
                          QStringLiteral(" It holds NUL bytes (character 0), so it is no plain "
                                         "text file: perhaps it was saved as UTF-16 (Unicode). "
                                         "Save it as ANSI or UTF-8 text and import it again."));
    const QString text = FromCp1252(bytes);
    // Editors write the mark before the first line, and files joined together carry it before
    // later lines too; read through the code page it would become part of a tag.
    static const QString mark = FromCp1252("\xEF\xBB\xBF");
    QStringList lines;
    const auto addLine = [&lines](QString line) {
        // A loop, not a single test: joining files can leave several marks in a row before one
        // line.
        while (line.startsWith(mark))
            line.remove(0, mark.size());
        lines.push_back(line);
    };
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        addLine(text.mid(start, at - start));
        // CR LF is one line end. Without this step the LF would add an empty line, and a blank
        // line ends a game in a PBN file.
        if (c == QLatin1Char('\r') && at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n'))
            ++at;
        start = at + 1;
    }
    // Only text after the last line end makes a further line, so a file ending in a line break
    // gets no extra empty one: "a", CR LF, CR LF, "b", CR LF gives "a", "" and "b".
    if (start < text.size())
        addLine(text.mid(start));
    return lines;
}

QString ReadableText(const QString& text) {
    QString readable;
    for (const QChar c : text) {
        // A tab, for example, becomes "(code 9)", while a space stays as it is.
        if (c.isPrint())
            readable += c;
        else
            readable += QStringLiteral("(code %1)").arg(int(c.unicode()));
    }
    return readable;
}

// Takes one suit of one hand, so a hand's points are the sum of four calls. "AKJ4" gives 4 + 3 + 1
// = 8; tens and lower cards add nothing.
int CountHighCardPoints(const QString& holding) {
    int points = 0;
    for (const QChar card : holding) {
        switch (card.unicode()) {
        case 'A':
            points += 4;
            break;
        case 'K':
        case 'H':
            points += 3;
            break;
        case 'Q':
        case 'V':
            points += 2;
            break;
        case 'J':
        case 'B':
            points += 1;
            break;
        default:
            break;
        }
    }
    return points;
}

void InsertRow(db::Database& session, const QString& table, const QStringList& fields,
               const db::Params& values) {
    QStringList quoted, marks;
    for (const QString& field : fields) {
        quoted.push_back(QLatin1Char('"') + field + QLatin1Char('"'));
        marks.push_back(QStringLiteral("?"));
    }
    // Values are bound to the marks by position, so there must be as many of them as fields. The
    // three texts go in with one arg() call, so a "%" sequence in one is not filled by the next.
    session.execute(QStringLiteral(R"(INSERT INTO "%1" (%2) VALUES (%3))")
                        .arg(table, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                    values);
}

int BoardNumber(double number) {
    const double board = RoundHalfEven(number);
    // The range is tested after rounding: 0.5 becomes 0 and is refused, 1.5 becomes board 2.
    // Written as a negated "inside" test, it refuses NaN too, for which both comparisons are
    // false.
    if (!(board >= 1 && board <= kHighestBoard))
        throw FileRefusal(ErrorNumber::Overflow,
                          QStringLiteral("Board number %1 is outside 1 to %2: the file is not "
                                         "imported.")
                              .arg(QString::number(board, 'f', 0))
                              .arg(kHighestBoard));
    return int(board);
}

QString DealFault(const QStringList& holdings) {
    static const QString ranks = QStringLiteral("AKQJT98765432");
    static const QStringList seats{QStringLiteral("North"), QStringLiteral("East"),
                                   QStringLiteral("South"), QStringLiteral("West")};
    static const QString suits = QStringLiteral("\u2660\u2665\u2666\u2663");
    QStringList counts, strangers;
    QString twice;
    // One table for all four seats, by suit and rank, so a card repeated in another hand is found
    // as well as one repeated in the same hand.
    std::array<std::array<bool, 13>, 4> held{};
    for (int seat = 0; seat < 4; ++seat) {
        qsizetype cards = 0;
        bool stranger = false;
        for (int suit = 0; suit < 4; ++suit) {
            // The list must hold sixteen entries, four suits for each seat: South's hearts are at
            // 2 * 4 + 1 = 9.
            const QString& holding = holdings.at(seat * 4 + suit);
            // Counts characters, cards or not. A ten written "10" makes a hand of thirteen count
            // 14, and its "1" is then reported as no card.
            cards += holding.size();
            for (const QChar card : holding) {
                const qsizetype rank = ranks.indexOf(card);
                if (rank < 0) {
                    if (!stranger)
                        strangers.push_back(
                            seats.at(seat) +
                            (card.isPrint()
                                 ? QStringLiteral(" holds \"%1\", which is no card").arg(card)
                                 : QStringLiteral(" holds a character that cannot be "
                                                  "shown (code %1), which is no card")
                                       .arg(int(card.unicode()))));
                    stranger = true;
                } else if (held[size_t(suit)][size_t(rank)] && twice.isEmpty()) {
                    twice = QStringLiteral("The card %1 is held twice")
                                .arg(QString(suits.at(suit)) + card);
                } else {
                    // Once a repeated card is recorded, further repeats come here too and set a
                    // flag that is already set.
                    held[size_t(suit)][size_t(rank)] = true;
                }
            }
        }
        if (cards != 13)
            counts.push_back(QStringLiteral("%1 holds %2 cards").arg(seats.at(seat)).arg(cards));
    }
    // A hand of the wrong length names itself first: a character that is no card is often the
    // next hand's first one.
    const QStringList faults = counts + strangers;
    // A repeat is told only when the hands are otherwise in order. With thirteen known cards in
    // each hand and no repeat, the 52 cards are the whole pack.
    return faults.isEmpty() ? twice : faults.join(QStringLiteral(". "));
}

QString LeftOutList::heading(const QString& path, int section, const QString& stored,
                             const QString& leftOut) {
    // One substitution, so that a "%1" in the path is never filled in.
    return QStringLiteral("%1, section %2: %3 stored, %4 left out.")
        .arg(path, SessionSections::current().letterOf(section), stored, leftOut);
}

void LeftOutList::add(const QString& place, const QString& reason) {
    ++m_count;
    if (m_named.size() < kLeftOutNamed)
        m_named.push_back(place + QStringLiteral(": ") + reason);
}

void LeftOutList::addAlwaysNamed(const QString& place, const QString& reason) {
    ++m_count;
    m_alwaysNamed.push_back(place + QStringLiteral(": ") + reason);
}

QString LeftOutList::text() const {
    QString text;
    const auto name = [&text](const QString& named) {
        // Each entry brings its own line break in front, so the text can follow the heading
        // directly. A reason that already ends in a full stop gets no second one.
        text += QStringLiteral("\r\n") + named +
                (named.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
    };
    for (const QString& named : m_named)
        name(named);
    // The count covers both lists, so both are taken off: eight added and one always named give 9
    // - 5 - 1 = 3 more.
    if (const qsizetype more = m_count - m_named.size() - m_alwaysNamed.size(); more > 0)
        text += QStringLiteral("\r\n... and %1 more.").arg(more);
    for (const QString& named : m_alwaysNamed)
        name(named);
    return text;
}

QString Counted(qsizetype count, const QString& unit) {
    return QString::number(count) + QLatin1Char(' ') + unit +
           (count == 1 ? QString() : QStringLiteral("s"));
}

void StoreHandRecord(db::Database& session, int section, int board, const QStringList& holdings) {
    // Called for its refusal alone, and before the deal is checked: a board out of range must
    // surface as FileRefusal, which PbnReader passes on, while a faulty deal raises a plain
    // TmError that costs just that game.
    BoardNumber(board);
    if (const QString fault = DealFault(holdings); !fault.isEmpty())
        throw TmError(ErrorNumber::InvalidArgument,
                      GetText(1155).replace(QStringLiteral("%b"), QString::number(board)) +
                          QLatin1Char(' ') + fault + QLatin1Char('.'));
    // The values follow the order of the field list below: section, board, then the sixteen
    // holdings.
    db::Params values{section, board};
    for (const QString& holding : holdings)
        values.push_back(holding);
    InsertRow(session, QStringLiteral("HandRecord"),
              QStringList{QStringLiteral("Section"), QStringLiteral("Board")} + HoldingFields(),
              values);
}

bool PrepareSectionImport(db::Database& session, int section) {
    const int deals =
        session
            .lookup(QStringLiteral(R"(SELECT COUNT(*) FROM "HandRecord" WHERE "Section" = ?)"),
                    {section})
            .toInt32();
    if (deals > 0) {
        QString question = GetText(1163);
        question.replace(QStringLiteral("%s"), SessionSections::current().letterOf(section));
        // Any answer but Yes keeps the section, and nothing has been deleted at this point.
        if (MsgBox(question, PromptButtons::YesNo, PromptIcon::Question) != PromptResult::Yes)
            return true;
        session.execute(QStringLiteral(R"(DELETE FROM "HandRecord" WHERE "Section" = ?)"),
                        {section});
    }
    // Analyses without deals are stale: the new deals must not inherit them.
    session.execute(QStringLiteral(R"(DELETE FROM "HandEvaluation" WHERE "Section" = ?)"),
                    {section});
    return false;
}

bool SectionImport::run(const std::function<bool(db::Database&, QString&)>& read,
                        bool rethrow) const {
    db::Database& session = OpenSession.SessionDatabase;
    // Declared outside the try block so that the handler can still read the place the reader last
    // wrote into it.
    QString where;
    try {
        db::Transaction transaction(session);
        if (PrepareSectionImport(session, m_section))
            return false;
        if (!read(session, where))
            return false;
        // The section's earlier deals were deleted above, so a row found here was stored by this
        // read.
        const bool anyDeal = !session
                                  .lookup(QStringLiteral(R"(SELECT 1 FROM "HandRecord" )"
                                                         R"(WHERE "Section" = ? LIMIT 1)"),
                                          {m_section})
                                  .isNull();
        if (!anyDeal) {
            where.clear();
            // Thrown rather than returned, so that the deletion is undone and the user learns why.
            // The place is cleared first because the fault concerns the whole file.
            throw TmError(ErrorNumber::InvalidArgument,
                          GetText(1152) + QStringLiteral(" It holds no deal: the section keeps "
                                                         "its hand records."));
        }
        transaction.commit();
        return true;
    } catch (const TmError& error) {
        QString text = error.description() + QStringLiteral("\r\n") + m_path;
        if (!where.isEmpty())
            text += QStringLiteral(", ") + where;
        // Number, source and step are kept and the text gains the path, but the new error is a
        // plain TmError: a FileRefusal is no longer one for the caller.
        if (rethrow)
            throw TmError(error.number(), text, error.source(), error.step());
        // The transaction object was destroyed on leaving the try block, so it is not held open
        // while the box waits for the user.
        MsgBox(text);
        return false;
    }
}

} // namespace tally
