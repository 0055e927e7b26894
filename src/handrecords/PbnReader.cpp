#include "handrecords/PbnReader.h"

#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionSections.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <algorithm>
#include <array>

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

// The games of the lines: a blank line ends a game, and a board tag starts one when the game
// so far has a board tag of its own. Lines before the first board tag after a blank line
// belong to that board's game.
std::vector<PbnReader::Lines> Games(const PbnReader::Lines& lines) {
    std::vector<PbnReader::Lines> games;
    PbnReader::Lines game;
    bool gameHasBoard = false;
    const auto endGame = [&] {
        if (!game.empty())
            games.push_back(std::move(game));
        game.clear();
        gameHasBoard = false;
    };
    for (const PbnReader::Line& line : lines) {
        if (IsBlank(line.text)) {
            endGame();
            continue;
        }
        if (TagName(line.text) == QLatin1String("[board")) {
            if (gameHasBoard)
                endGame();
            gameHasBoard = true;
        }
        game.push_back(line);
    }
    endGame();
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
    const bool stored = SectionImport(m_section, m_path).run([this](db::Database&, QString& where) {
        const CommentFreeText text = WithoutComments(ReadTextLines(m_path));
        const std::vector<Lines> games = Games(text.lines);
        const bool fileEndsInGame = !text.lines.empty() && !IsBlank(text.lines.back().text);
        for (size_t index = 0; index < games.size(); ++index) {
            where = QStringLiteral("line ") + QString::number(games[index].front().number);
            importGame(games[index], fileEndsInGame && index + 1 == games.size());
        }
        if (text.openComment > 0)
            m_leftOutGames.add(QStringLiteral("line ") + QString::number(text.openComment),
                               QStringLiteral("a comment opens here and is never closed: the "
                                              "rest of the file is not read"));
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
                QStringLiteral(" left out; their deals are stored:") + m_leftOutTables.text();
    return text;
}

void PbnReader::importGame(const Lines& game, bool endsFile) {
    m_gameLine = game.front().number;
    m_gameBoard = GameBoard(game);
    QString storedKey;
    QString leftOut;
    try {
        db::Transaction savepoint(OpenSession.SessionDatabase); // inside the file's
        leftOut = importGameRows(game, storedKey);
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
    if (!leftOut.isEmpty())
        m_leftOutGames.add(place(m_gameLine), leftOut);
}

QString PbnReader::importGameRows(const Lines& game, QString& storedKey) {
    db::Database& session = OpenSession.SessionDatabase;
    double board = 0; // a board outside 1 to 32767 refuses the file once its deal is stored
    const auto stored = [this, &board] {
        return board >= 1 && board <= 32767 && m_storedBoards.contains(key(int(board)));
    };
    bool boardSeen = false;
    QStringList holdings;
    bool dealSeen = false;
    for (size_t at = 0; at < game.size(); ++at) {
        const QString& line = game[at].text;
        const QString tag = TagName(line);
        if (tag == QLatin1String("[board")) {
            board = RoundHalfEven(Val(TagValue(line)));
            if (stored()) // a repeated board: the first game with it stands
                return repeatedBoard(int(board), game);
            boardSeen = true;
        } else if (tag == QLatin1String("[deal")) {
            if (dealSeen || !storedKey.isEmpty()) {
                // The deal of a game whose board tag is missing: it must not stand for
                // another board.
                m_leftOutGames.add(QStringLiteral("line ") + QString::number(game[at].number),
                                   QStringLiteral("a second deal after the board tag of line "
                                                  "%1: it has no board number of its own")
                                       .arg(m_gameLine));
                continue;
            }
            holdings = DealHoldings(TagValue(line));
            dealSeen = true;
        } else if (tag == QLatin1String("[optimumresulttable")) {
            if (stored())
                importOptimumResultTable(int(board), at + 1, game);
        }
        if (boardSeen && dealSeen) {
            const int number = BoardNumber(board);
            StoreHandRecord(session, m_section, number, holdings);
            m_storedBoards.insert(key(number), {m_gameLine, holdings});
            storedKey = key(number);
            boardSeen = dealSeen = false;
        }
    }
    if (!storedKey.isEmpty())
        return {};
    if (boardSeen)
        return QStringLiteral("no deal");
    if (dealSeen)
        return QStringLiteral("no board number");
    return {};
}

QString PbnReader::repeatedBoard(int board, const Lines& game) const {
    const StoredDeal first = m_storedBoards.value(key(board));
    for (const Line& line : game) {
        if (TagName(line.text) != QLatin1String("[deal"))
            continue;
        const QString value = TagValue(line.text);
        if (value == QLatin1String("#")) // the deal of the game before
            return {};
        try {
            if (DealHoldings(value) == first.holdings)
                return {};
        } catch (const TmError&) {
        }
        return QStringLiteral("board %1 is already stored from line %2 with another deal")
            .arg(board)
            .arg(first.line);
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
            const QStringList tokens = text.split(QLatin1Char(' '));
            // A table written without an analysis, as the exports write one for a board not
            // analysed: nothing to store, and nothing to tell.
            if (tokens.size() < 3)
                return false;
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
