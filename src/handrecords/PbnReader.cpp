#include "handrecords/PbnReader.h"

#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionSections.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tally {

namespace {

constexpr int kTableLines = 20;

// Spaces and tabs alike end a game, separate a tag's name from its value and indent a line.
bool IsBlank(const QString& line) {
    return line.trimmed().isEmpty();
}

qsizetype FirstBlank(const QString& text) {
    for (qsizetype at = 0; at < text.size(); ++at)
        if (text.at(at).isSpace())
            return at;
    return -1;
}

// The tag name of a line, "[" included, in lower case: PBN files written by hand spell the
// names in any case. Empty for a line without a blank, which is no tag read here.
QString TagName(const QString& line) {
    const QString text = line.trimmed();
    const qsizetype blank = FirstBlank(text);
    return blank < 0 ? QString() : text.left(blank).toLower();
}

QString TagValue(const QString& line) {
    const QString text = line.trimmed();
    QString value = text.mid(FirstBlank(text) + 1);
    value.remove(QLatin1Char('"'));
    value.remove(QLatin1Char(']'));
    return value.trimmed();
}

// A file cut off in the middle of a line that began a tag.
bool EndsInsideTag(const QString& line) {
    const QString text = line.trimmed();
    return text.startsWith(QLatin1Char('[')) && !text.endsWith(QLatin1Char(']'));
}

TmError GameError(const QString& what) {
    return TmError(ErrorNumber::SubscriptOutOfRange,
                   QStringLiteral("Subscript out of range: ") + what);
}

// The sixteen holdings, North to West, of a deal value "E:hand hand hand hand".
QStringList DealHoldings(const QString& value) {
    static const QString seatLetters = QStringLiteral("NESW");
    const QString first = value.left(1);
    const qsizetype firstSeat = first.isEmpty() ? -1 : seatLetters.indexOf(first.toUpper());
    if (firstSeat < 0)
        throw TmError(ErrorNumber::InvalidArgument,
                      QStringLiteral("The deal's first seat \"%1\" is no seat: N, E, S or W.")
                          .arg(ReadableText(first)));
    const QStringList hands =
        value.mid(value.indexOf(QLatin1Char(':')) + 1).split(QLatin1Char(' '));
    if (hands.size() < 4)
        throw GameError(QStringLiteral("the deal has fewer than four hands"));
    QStringList holdings(16);
    for (int seat = 0; seat < 4; ++seat) {
        const QStringList suits = hands.at((seat - firstSeat + 4) % 4).split(QLatin1Char('.'));
        if (suits.size() < 4)
            throw GameError(QStringLiteral("a hand has fewer than four suits"));
        for (int suit = 0; suit < 4; ++suit)
            holdings[seat * 4 + suit] = suits.at(suit);
    }
    return holdings;
}

// The value of the game's first board tag, as written.
QString GameBoard(const PbnReader::Lines& game) {
    for (const PbnReader::Line& line : game)
        if (TagName(line.text) == QLatin1String("[board"))
            return ReadableText(TagValue(line.text));
    return {};
}

// The file's lines with their comments left out: a brace comment runs to its closing brace,
// across lines, a semicolon one to the end of its line. Neither opens inside a tag's quoted
// value nor on an escape line ("%" in the first column). A line that held comment only is
// dropped: it neither ends a game nor stands in a double-dummy table.
struct CommentFreeText {
    PbnReader::Lines lines;
    int openComment = 0; // the line of a brace comment the file never closes
};

CommentFreeText WithoutComments(const QStringList& lines) {
    CommentFreeText text;
    bool inComment = false;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString& line = lines.at(index);
        const int number = int(index) + 1;
        if (!inComment && line.startsWith(QLatin1Char('%'))) {
            text.lines.push_back({number, line});
            continue;
        }
        QString kept;
        bool hadComment = inComment;
        bool inString = false;
        for (qsizetype at = 0; at < line.size(); ++at) {
            const QChar c = line.at(at);
            if (inComment) {
                inComment = c != QLatin1Char('}');
            } else if (inString) {
                kept += c;
                if (c == QLatin1Char('\\') && at + 1 < line.size())
                    kept += line.at(++at);
                else if (c == QLatin1Char('"'))
                    inString = false;
            } else if (c == QLatin1Char('{')) {
                inComment = hadComment = true;
                text.openComment = number;
            } else if (c == QLatin1Char(';')) {
                hadComment = true;
                break;
            } else {
                kept += c;
                inString = c == QLatin1Char('"');
            }
        }
        if (!(hadComment && IsBlank(kept)))
            text.lines.push_back({number, kept});
    }
    if (!inComment)
        text.openComment = 0;
    return text;
}

// The board number a board tag gives.
double BoardValue(const QString& line) {
    return RoundHalfEven(Val(TagValue(line)));
}

// A table as the exports write it for a board not analysed: twenty lines of declarer and
// strain without a trick count. It tells nothing, so it is passed over without a word.
bool IsBlankTable(const PbnReader::Lines& game, size_t first) {
    if (first + kTableLines > game.size())
        return false;
    for (size_t at = first; at < first + kTableLines; ++at) {
        const QString text = game[at].text.simplified();
        if (text.startsWith(QLatin1Char('[')) || text.split(QLatin1Char(' ')).size() >= 3)
            return false;
    }
    return true;
}

// A game to read, or a stretch of games run together whose boards cannot be given their
// deals: each board of it is named with `unpaired`, and nothing of it is read.
struct Game {
    PbnReader::Lines lines;
    QString unpaired;
    PbnReader::GameTables tables; // in file order
};

bool IsTableTag(const QString& line) {
    return TagName(line) == QLatin1String("[optimumresulttable");
}

// A board or deal tag of a block of lines, with what tells whether two readings of the block
// differ: the board number, or the deal text ("#", the deal before, taken as that deal).
struct KeyTag {
    size_t at = 0; // in the block
    bool board = false;
    QString value;
};

// Every reading of a stretch of tags gives each board the same deal.
bool AllAlike(const std::vector<KeyTag>& keys, size_t from, size_t to) {
    for (size_t at = from + 2; at < to; ++at)
        if (keys[at].value != keys[at - 2].value)
            return false;
    return true;
}

// What a double-dummy table gives, alike for two tables exactly when they give the same tricks
// however they are written: its lines in any order, letter case and spacing as they come, "N"
// for notrump as "NT", a trick count with or without leading zeros.
QString TableContent(const PbnReader::Lines& block, size_t tag) {
    QStringList lines;
    for (size_t at = tag + 1; at < block.size() && at <= tag + kTableLines; ++at) {
        QStringList tokens = block[at].text.simplified().toUpper().split(QLatin1Char(' '));
        if (tokens.size() >= 3) {
            if (tokens.at(1) == QLatin1String("N"))
                tokens[1] = QStringLiteral("NT");
            if (IsNumeric(tokens.at(2)))
                tokens[2] = QString::number(NumberFromText(tokens.at(2)));
            tokens = tokens.mid(0, 3);
        }
        lines << tokens.join(QLatin1Char(' '));
    }
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

// A game of a block of games run together, by its board and deal tags.
struct BlockGame {
    size_t firstKey = 0; // in the block
    size_t lastKey = 0;
    bool open = false; // its boards are left out: any table may be its
    QString name;      // "board 3" for the messages
};

// The double-dummy tables of a block of games run together. A table between two games is the
// analysis of the one before it or of the one after it: a writer may put a game's table after
// its board and deal tags or before them, a table of each game on either side, write it twice or
// leave it out. What holds whatever the writer did: a game has one analysis, so the tables that
// are a game's give the same tricks; the tables of a gap that are the game before's come before
// those of the game after; and a table before the block's first game is that game's, one after
// its last game that game's. A table is read as a game's only where every way of giving the
// block's tables to its games that keeps to this gives it to that game; every other one is left
// out and named.
class BlockTables {
public:
    BlockTables(const PbnReader::Lines& block, std::vector<BlockGame> games)
        : m_games(std::move(games)), m_gaps(m_games.size() + 1) {
        for (size_t at = 0; at < block.size(); ++at) {
            if (!IsTableTag(block[at].text) || IsBlankTable(block, at + 1))
                continue; // a blank table tells nothing
            const size_t game = gameAround(at);
            if (game < m_games.size())
                m_inside.push_back({at, game});
            else
                m_gaps[gapOf(at)].push_back({at, TableContent(block, at)});
        }
        splits();
    }

    // Where each game after the first begins in the block: at the first table that is provably
    // its own, else at its first tag.
    size_t gameStart(size_t game) const {
        const Gap& gap = m_gaps[game];
        const size_t ownFrom = m_feasible[game].empty() ? gap.size() : m_feasible[game].back();
        return ownFrom < gap.size() ? gap[ownFrom].at : m_games[game].firstKey;
    }

    // What becomes of each table: the game whose lines hold it, and why it is left out (empty
    // when it is read as that game's).
    struct Fate {
        size_t at = 0;
        size_t game = 0;
        QString leftOut;
    };
    std::vector<Fate> fates() const {
        std::vector<Fate> fates;
        for (const Inside& table : m_inside)
            fates.push_back({table.at, table.game,
                             m_games[table.game].open
                                 ? openReason()
                                 : QStringLiteral("the double-dummy table stands "
                                                  "between the game's board and deal "
                                                  "tags, so it is not read")});
        for (size_t gap = 0; gap < m_gaps.size(); ++gap) {
            const std::vector<size_t>& feasible = m_feasible[gap];
            for (size_t index = 0; index < m_gaps[gap].size(); ++index) {
                const size_t at = m_gaps[gap][index].at;
                if (feasible.empty()) {
                    fates.push_back({at, gap > 0 ? gap - 1 : 0,
                                     QStringLiteral("the double-dummy tables of these games run "
                                                    "together without blank lines cannot each "
                                                    "be given to one game, so none of them is "
                                                    "read: part the games with blank lines")});
                } else if (index < feasible.front()) {
                    fates.push_back(own(at, gap - 1));
                } else if (index >= feasible.back()) {
                    fates.push_back(own(at, gap));
                } else {
                    fates.push_back(
                        {at, gap - 1,
                         QStringLiteral("the double-dummy table stands between the games of %1 "
                                        "and %2, run together without blank lines, and may be "
                                        "the analysis of either, so it is not read: part the "
                                        "games with blank lines")
                             .arg(m_games[gap - 1].name, m_games[gap].name)});
                }
            }
        }
        std::sort(fates.begin(), fates.end(),
                  [](const Fate& a, const Fate& b) { return a.at < b.at; });
        return fates;
    }

private:
    struct Table {
        size_t at = 0;
        QString content;
    };
    using Gap = std::vector<Table>;
    struct Inside {
        size_t at = 0;
        size_t game = 0;
    };

    static QString openReason() {
        return QStringLiteral("the double-dummy table stands among games run together whose "
                              "boards are left out, so it is not read");
    }
    Fate own(size_t at, size_t game) const {
        return {at, game, m_games[game].open ? openReason() : QString()};
    }

    // The game whose board and deal tags stand around the line; none (the count) in a gap.
    size_t gameAround(size_t at) const {
        for (size_t game = 0; game < m_games.size(); ++game)
            if (at > m_games[game].firstKey && at < m_games[game].lastKey)
                return game;
        return m_games.size();
    }
    // Gap g stands before game g; the last one after the last game.
    size_t gapOf(size_t at) const {
        size_t gap = 0;
        while (gap < m_games.size() && at > m_games[gap].lastKey)
            ++gap;
        return gap;
    }

    // Whether game `game` may be given the tables of its gap before from `from` on and those of
    // its gap after up to `to`: all give the same tricks.
    bool fits(size_t game, size_t from, size_t to) const {
        if (m_games[game].open)
            return true;
        std::optional<QString> content;
        const auto alike = [&content](const Table& table) {
            if (!content)
                content = table.content;
            return *content == table.content;
        };
        const Gap& before = m_gaps[game];
        const Gap& after = m_gaps[game + 1];
        for (size_t index = from; index < before.size(); ++index)
            if (!alike(before[index]))
                return false;
        for (size_t index = 0; index < to; ++index)
            if (!alike(after[index]))
                return false;
        return true;
    }

    // For each gap, the counts of its tables that may go to the game before it (the rest going
    // to the game after) in some way of giving every table of the block to a game; ascending,
    // and empty for every gap when there is no such way.
    void splits() {
        const size_t games = m_games.size();
        // The gap's counts allowed by its place alone: the first gap has no game before it, the
        // last none after.
        const auto allowed = [&](size_t gap, size_t split) {
            return (gap > 0 || split == 0) && (gap < games || split == m_gaps[gap].size());
        };
        std::vector<std::vector<char>> forward(games + 1), backward(games + 1);
        for (size_t gap = 0; gap <= games; ++gap) {
            forward[gap].assign(m_gaps[gap].size() + 1, 0);
            backward[gap].assign(m_gaps[gap].size() + 1, 0);
        }
        forward[0][0] = 1;
        for (size_t game = 0; game < games; ++game)
            for (size_t to = 0; to <= m_gaps[game + 1].size(); ++to)
                for (size_t from = 0; from <= m_gaps[game].size() && allowed(game + 1, to); ++from)
                    if (forward[game][from] && fits(game, from, to))
                        forward[game + 1][to] = 1;
        backward[games][m_gaps[games].size()] = 1;
        for (size_t game = games; game-- > 0;)
            for (size_t from = 0; from <= m_gaps[game].size(); ++from)
                for (size_t to = 0; to <= m_gaps[game + 1].size() && allowed(game, from); ++to)
                    if (backward[game + 1][to] && fits(game, from, to))
                        backward[game][from] = 1;
        m_feasible.assign(games + 1, {});
        if (!forward[games][m_gaps[games].size()])
            return;
        for (size_t gap = 0; gap <= games; ++gap)
            for (size_t split = 0; split <= m_gaps[gap].size(); ++split)
                if (forward[gap][split] && backward[gap][split])
                    m_feasible[gap].push_back(split);
    }

    std::vector<BlockGame> m_games;
    std::vector<Gap> m_gaps;
    std::vector<Inside> m_inside;
    std::vector<std::vector<size_t>> m_feasible;
};

// The tables of a game parted by blank lines from the rest: read after its board and deal tags,
// left out before them or between them.
PbnReader::GameTables TablesOfLoneGame(const PbnReader::Lines& block,
                                       const std::vector<KeyTag>& keys, bool open) {
    PbnReader::GameTables tables;
    for (size_t at = 0; at < block.size(); ++at) {
        if (!IsTableTag(block[at].text) || IsBlankTable(block, at + 1))
            continue;
        QString leftOut;
        if (open)
            leftOut = QStringLiteral("the double-dummy table stands among games run together "
                                     "whose boards are left out, so it is not read");
        else if (!keys.empty() && at < keys.front().at)
            leftOut = QStringLiteral("the double-dummy table comes before the game's board and "
                                     "deal tags, so it is not read");
        else if (!keys.empty() && at < keys.back().at)
            leftOut = QStringLiteral("the double-dummy table stands between the game's board and "
                                     "deal tags, so it is not read");
        tables.push_back({at, leftOut});
    }
    return tables;
}

// The games of a block of lines without a blank line. A game holds one board tag and one deal
// tag at most, in either order, so a game that meets a second one of either ends there: a run
// of tags that alternate, board and deal, is cut into pairs from its start. A run of an odd
// number of tags, three or more, pairs as well from its end, and the two readings give a board
// different deals unless all its boards and all its deals are alike: such a run is read as
// neither. Lines before the block's first tag belong to its first game.
void AddBlockGames(const PbnReader::Lines& block, std::vector<Game>& games) {
    if (block.empty())
        return;
    std::vector<KeyTag> keys;
    QString dealBefore;
    for (size_t at = 0; at < block.size(); ++at) {
        const QString tag = TagName(block[at].text);
        if (tag == QLatin1String("[board")) {
            keys.push_back({at, true, QString::number(BoardValue(block[at].text))});
        } else if (tag == QLatin1String("[deal")) {
            QString deal = TagValue(block[at].text);
            if (deal == QLatin1String("#"))
                deal = dealBefore;
            keys.push_back({at, false, deal});
            dealBefore = deal;
        }
    }
    // Each game's first line in the block, and why its boards are left out.
    std::vector<std::pair<size_t, QString>> starts;
    std::vector<BlockGame> spans;
    for (size_t run = 0; run < keys.size();) {
        size_t end = run + 1;
        while (end < keys.size() && keys[end].board != keys[end - 1].board)
            ++end;
        const size_t length = end - run;
        if (length % 2 == 1 && length > 1 && !AllAlike(keys, run, end)) {
            const size_t boards = (length + (keys[run].board ? 1 : 0)) / 2;
            starts.emplace_back(
                keys[run].at,
                QStringLiteral("the games of lines %1 to %2 run together without blank lines "
                               "and hold %3 and %4, so which deal is this board's cannot be "
                               "told: part the games with blank lines")
                    .arg(block[keys[run].at].number)
                    .arg(block[keys[end - 1].at].number)
                    .arg(Counted(qsizetype(boards), QStringLiteral("board")),
                         Counted(qsizetype(length - boards), QStringLiteral("deal"))));
            spans.push_back({keys[run].at, keys[end - 1].at, true, {}});
        } else {
            for (size_t pair = run; pair < end; pair += 2) {
                starts.emplace_back(keys[pair].at, QString());
                const size_t last = std::min(pair + 1, end - 1);
                QString name =
                    QStringLiteral("the game of line %1").arg(block[keys[pair].at].number);
                for (size_t key = pair; key <= last; ++key)
                    if (keys[key].board)
                        name = QStringLiteral("board ") +
                               ReadableText(TagValue(block[keys[key].at].text));
                spans.push_back({keys[pair].at, keys[last].at, false, name});
            }
        }
        run = end;
    }
    if (starts.size() < 2) {
        const bool open = !starts.empty() && !starts.front().second.isEmpty();
        games.push_back({block, starts.empty() ? QString() : std::move(starts.front().second),
                         TablesOfLoneGame(block, keys, open)});
        return;
    }
    const BlockTables tables(block, std::move(spans));
    starts.front().first = 0;
    for (size_t game = 1; game < starts.size(); ++game)
        starts[game].first = tables.gameStart(game);
    const std::vector<BlockTables::Fate> fates = tables.fates();
    for (size_t game = 0; game < starts.size(); ++game) {
        const size_t from = starts[game].first;
        const size_t to = game + 1 < starts.size() ? starts[game + 1].first : block.size();
        Game read{PbnReader::Lines(block.begin() + std::ptrdiff_t(from),
                                   block.begin() + std::ptrdiff_t(to)),
                  std::move(starts[game].second),
                  {}};
        for (const BlockTables::Fate& fate : fates)
            if (fate.game == game)
                read.tables.push_back({fate.at - from, fate.leftOut});
        games.push_back(std::move(read));
    }
}

// The games of the lines: a blank line ends a game, and so does a board or deal tag where the
// game holds one already (games run together, see AddBlockGames).
std::vector<Game> Games(const PbnReader::Lines& lines) {
    std::vector<Game> games;
    PbnReader::Lines block;
    for (const PbnReader::Line& line : lines) {
        if (IsBlank(line.text)) {
            AddBlockGames(block, games);
            block.clear();
        } else {
            block.push_back(line);
        }
    }
    AddBlockGames(block, games);
    return games;
}

} // namespace

QString PbnReader::key(int board) const {
    return QStringLiteral("S%1B%2").arg(m_section).arg(board);
}

QString PbnReader::place(int line) const {
    QString place = QStringLiteral("line ") + QString::number(line);
    if (!m_gameBoard.isEmpty())
        place += QStringLiteral(", board ") + m_gameBoard;
    return place;
}

bool PbnReader::importFile() {
    m_storedBoards.clear();
    m_storedGames = 0;
    m_leftOutGames = {};
    m_leftOutTables = {};
    m_tablesOfGamesLeftOut = false;
    const bool stored = SectionImport(m_section, m_path).run([this](db::Database&, QString& where) {
        const CommentFreeText text = WithoutComments(ReadTextLines(m_path));
        const std::vector<Game> games = Games(text.lines);
        const bool fileEndsInGame = !text.lines.empty() && !IsBlank(text.lines.back().text);
        for (size_t index = 0; index < games.size(); ++index) {
            const Game& game = games[index];
            where = QStringLiteral("line ") + QString::number(game.lines.front().number);
            if (game.unpaired.isEmpty())
                importGame(game.lines, game.tables, fileEndsInGame && index + 1 == games.size());
            else
                leaveOutBoards(game.lines, game.tables, game.unpaired);
        }
        // Named however many games come before it: the games it hides are told nowhere else.
        if (text.openComment > 0)
            m_leftOutGames.addAlwaysNamed(
                QStringLiteral("line ") + QString::number(text.openComment),
                QStringLiteral("a comment opens here and is never closed: the rest of the file "
                               "is not read"));
        if (m_storedBoards.isEmpty() && !m_leftOutGames.isEmpty()) {
            where.clear();
            throw TmError(ErrorNumber::InvalidArgument,
                          GetText(1152) +
                              QStringLiteral(" It holds no deal that can be stored: the "
                                             "section keeps its hand records.") +
                              m_leftOutGames.text());
        }
        return true;
    });
    if (stored && !(m_leftOutGames.isEmpty() && m_leftOutTables.isEmpty()))
        MsgBox(leftOutNotice(), PromptButtons::Ok, PromptIcon::Exclamation);
    return stored;
}

QString PbnReader::leftOutNotice() const {
    QString text =
        LeftOutList::heading(m_path, m_section, Counted(m_storedGames, QStringLiteral("game")),
                             QString::number(m_leftOutGames.size())) +
        m_leftOutGames.text();
    if (!m_leftOutTables.isEmpty())
        text += QStringLiteral("\r\n") +
                Counted(m_leftOutTables.size(), QStringLiteral("double-dummy table")) +
                (m_tablesOfGamesLeftOut ? QStringLiteral(" left out:")
                                        : QStringLiteral(" left out; their deals are stored:")) +
                m_leftOutTables.text();
    return text;
}

void PbnReader::importGame(const Lines& game, const GameTables& tables, bool endsFile) {
    m_gameLine = game.front().number;
    m_gameBoard = GameBoard(game);
    const qsizetype tablesBefore = m_leftOutTables.size();
    std::vector<size_t> own;
    for (const GameTable& table : tables) {
        if (table.leftOut.isEmpty())
            own.push_back(table.at);
        else
            m_leftOutTables.add(place(game[table.at].number), table.leftOut);
    }
    QString storedKey;
    QString leftOut;
    try {
        db::Transaction savepoint(OpenSession.SessionDatabase); // inside the file's
        leftOut = importGameRows(game, own, storedKey);
        savepoint.commit();
    } catch (const FileRefusal&) {
        throw;
    } catch (const TmError& error) {
        if (!storedKey.isEmpty())
            m_storedBoards.remove(storedKey);
        storedKey.clear();
        leftOut = error.description();
    }
    if (!storedKey.isEmpty()) {
        ++m_storedGames;
        return;
    }
    if (endsFile && EndsInsideTag(game.back().text))
        leftOut = QStringLiteral("the file ends inside a tag");
    if (!leftOut.isEmpty()) {
        m_leftOutGames.add(place(m_gameLine), leftOut);
        if (m_leftOutTables.size() > tablesBefore)
            m_tablesOfGamesLeftOut = true;
    }
}

void PbnReader::leaveOutBoards(const Lines& lines, const GameTables& tables,
                               const QString& reason) {
    for (const Line& line : lines) {
        if (TagName(line.text) != QLatin1String("[board"))
            continue;
        m_gameBoard = ReadableText(TagValue(line.text));
        m_leftOutGames.add(place(line.number), reason);
    }
    m_gameBoard.clear(); // the stretch holds several boards
    for (const GameTable& table : tables)
        m_leftOutTables.add(place(lines[table.at].number), table.leftOut);
    if (!tables.empty())
        m_tablesOfGamesLeftOut = true;
}

QString PbnReader::importGameRows(const Lines& game, const std::vector<size_t>& tables,
                                  QString& storedKey) {
    // Games() leaves a game one board tag and one deal tag at most.
    std::optional<size_t> boardAt, dealAt;
    for (size_t at = 0; at < game.size(); ++at) {
        const QString tag = TagName(game[at].text);
        if (tag == QLatin1String("[board"))
            boardAt = at;
        else if (tag == QLatin1String("[deal"))
            dealAt = at;
    }
    const double board = boardAt ? BoardValue(game[*boardAt].text) : 0;
    if (board >= 1 && board <= 32767 && m_storedBoards.contains(key(int(board))))
        return repeatedBoard(int(board), game, tables); // the first game with it stands
    if (!boardAt && !dealAt)
        return tables.empty() ? QString()
                              : QStringLiteral("a double-dummy table without a board and a deal");
    if (!dealAt)
        return QStringLiteral("no deal");
    if (!boardAt)
        return QStringLiteral("no board number");
    const QStringList holdings = DealHoldings(TagValue(game[*dealAt].text));
    const int number = BoardNumber(board); // outside 1 to 32767 refuses the file
    StoreHandRecord(OpenSession.SessionDatabase, m_section, number, holdings);
    storedKey = key(number);
    m_storedBoards.insert(storedKey, {m_gameLine, holdings, 0, {}});
    for (const size_t table : tables) {
        const int analysedAt = m_storedBoards[storedKey].analysedAt;
        if (analysedAt > 0)
            m_leftOutTables.add(place(game[table].number),
                                QStringLiteral("board %1 has its double-dummy table from line %2 "
                                               "already, and a board has one")
                                    .arg(number)
                                    .arg(analysedAt));
        else if (importOptimumResultTable(number, table + 1, game)) {
            m_storedBoards[storedKey].analysedAt = game[table].number;
            m_storedBoards[storedKey].table = tableLines(game, table);
        }
    }
    return {};
}

QStringList PbnReader::tableLines(const Lines& game, size_t tag) {
    QStringList lines;
    for (size_t at = tag + 1; at < game.size() && at <= tag + kTableLines; ++at)
        lines << game[at].text.simplified();
    return lines;
}

QString PbnReader::repeatedBoard(int board, const Lines& game, const std::vector<size_t>& tables) {
    const StoredDeal first = m_storedBoards.value(key(board));
    for (const Line& line : game) {
        if (TagName(line.text) != QLatin1String("[deal"))
            continue;
        const QString value = TagValue(line.text);
        if (value == QLatin1String("#")) // the deal of the game before
            break;
        try {
            if (DealHoldings(value) == first.holdings)
                break;
        } catch (const TmError& error) {
            // The first game's deal stands; this one cannot be compared with it, and may well
            // be another deal the director meant for another board.
            return QStringLiteral("board %1 is already stored from line %2, and this game's "
                                  "deal cannot be read: %3")
                .arg(board)
                .arg(first.line)
                .arg(error.description());
        }
        return QStringLiteral("board %1 is already stored from line %2 with another deal")
            .arg(board)
            .arg(first.line);
    }
    // The same deal again, as a file of results gives it for each table: its analysis is read
    // from the first game only, so one here is named when the board has none, or when it says
    // otherwise than the one stored.
    for (const size_t table : tables) {
        if (first.analysedAt == 0)
            m_leftOutTables.add(place(game[table].number),
                                QStringLiteral("the double-dummy table stands in a game "
                                               "that repeats board %1 of line %2, and only "
                                               "the first game of a board is read")
                                    .arg(board)
                                    .arg(first.line));
        else if (tableLines(game, table) != first.table)
            m_leftOutTables.add(place(game[table].number),
                                QStringLiteral("the double-dummy table differs from the one of "
                                               "line %1, stored for board %2 with the same deal, "
                                               "which stands")
                                    .arg(first.analysedAt)
                                    .arg(board));
    }
    return {};
}

bool PbnReader::importOptimumResultTable(int board, size_t first, const Lines& game) {
    static const QString seats = QStringLiteral("NESW");
    // "NT" and "N" both name notrump, the fifth strain.
    static const QStringList strains{QStringLiteral("S"),  QStringLiteral("H"),
                                     QStringLiteral("D"),  QStringLiteral("C"),
                                     QStringLiteral("NT"), QStringLiteral("N")};
    db::Database& session = OpenSession.SessionDatabase;
    const auto leaveOut = [this, &game](size_t at, const QString& text, const QString& reason) {
        m_leftOutTables.add(place(game[at].number),
                            QStringLiteral("\"%1\": %2").arg(ReadableText(text), reason));
        return false;
    };
    if (IsBlankTable(game, first))
        return false;
    try {
        db::Transaction table(session);
        QStringList fields{QStringLiteral("Section"), QStringLiteral("Board")};
        db::Params values{m_section, board};
        for (size_t at = first; at < first + kTableLines; ++at) {
            if (at >= game.size())
                throw TmError(ErrorNumber::SubscriptOutOfRange,
                              QStringLiteral("Subscript out of range: the double-dummy table has "
                                             "fewer than 20 lines"));
            const QString text = game[at].text.simplified();
            if (text.startsWith(QLatin1Char('[')))
                return leaveOut(at, text,
                                QStringLiteral("a tag after %1 of the double-dummy table's 20 "
                                               "lines")
                                    .arg(at - first));
            const QStringList tokens = text.split(QLatin1Char(' '));
            if (tokens.size() < 3)
                return leaveOut(at, text, QStringLiteral("no trick count"));
            const QString declarer = tokens.at(0).toUpper();
            const qsizetype seat = declarer.size() == 1 ? seats.indexOf(declarer) : -1;
            if (seat < 0)
                return leaveOut(at, text,
                                ReadableText(tokens.at(0)) +
                                    QStringLiteral(" is no declarer: N, E, S or W"));
            const qsizetype strain = strains.indexOf(tokens.at(1).toUpper());
            if (strain < 0)
                return leaveOut(at, text,
                                ReadableText(tokens.at(1)) +
                                    QStringLiteral(" is no strain: S, H, D, C or NT"));
            // A count no deal can give would reach the printed tables and the app as it stands.
            const bool number = IsNumeric(tokens.at(2));
            const double tricks = number ? NumberFromText(tokens.at(2)) : -1;
            if (!number || tricks != RoundHalfEven(tricks) || tricks < 0 || tricks > 13)
                return leaveOut(at, text,
                                ReadableText(tokens.at(2)) +
                                    QStringLiteral(" is no trick count from 0 to 13"));
            // Twenty lines with one twice leave another field empty: tricks nobody computed.
            const QString field = TrickField(int(seat), int(std::min<qsizetype>(strain, 4)));
            if (fields.contains(field))
                return leaveOut(
                    at, text,
                    QStringLiteral("the tricks of %1 %2 are given a second time")
                        .arg(QString(seats.at(seat)), strains.at(std::min<qsizetype>(strain, 4))));
            fields.push_back(field);
            values.push_back(int(tricks));
        }
        const db::Record deal = OpenDealRow(session, m_section, board).record();
        for (int seat = 0; seat < 4; ++seat) {
            int points = 0;
            for (int suit = 0; suit < 4; ++suit)
                points += CountHighCardPoints(deal[HoldingField(seat, suit)].toText());
            fields.push_back(PointsField(seat));
            values.push_back(points);
        }
        InsertRow(session, QStringLiteral("HandEvaluation"), fields, values);
        table.commit();
        return true;
    } catch (const TmError& error) {
        m_leftOutTables.add(place(game[first - 1].number), error.description());
        return false;
    }
}

bool ImportPBNFile(int section, const QString& path) {
    return PbnReader(section, path).importFile();
}

} // namespace tally
