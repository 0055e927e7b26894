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
QString GameBoard(const QStringList& lines) {
    for (const QString& line : lines)
        if (TagName(line) == QLatin1String("[board"))
            return ReadableText(TagValue(line));
    return {};
}

} // namespace

QString PbnReader::key(int board) const {
    return QStringLiteral("S%1B%2").arg(m_section).arg(board);
}

QString PbnReader::place(qsizetype at) const {
    QString place = QStringLiteral("line ") + QString::number(m_gameLine + at);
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
        const QStringList lines = ReadTextLines(m_path);
        QStringList game;
        int gameStart = 1;
        for (qsizetype at = 0; at <= lines.size(); ++at) {
            if (at < lines.size() && !IsBlank(lines.at(at))) {
                if (game.isEmpty())
                    gameStart = int(at) + 1;
                game.push_back(lines.at(at));
                continue;
            }
            if (!game.isEmpty()) {
                where = QStringLiteral("line ") + QString::number(gameStart);
                importGame(game, gameStart, at == lines.size());
            }
            game.clear();
        }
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
    QString text = LeftOutList::heading(m_path, m_section,
                                        Counted(m_storedGames, QStringLiteral("game")),
                                        QString::number(m_leftOutGames.size())) +
                   m_leftOutGames.text();
    if (!m_leftOutTables.isEmpty())
        text += QStringLiteral("\r\n") +
                Counted(m_leftOutTables.size(), QStringLiteral("double-dummy table")) +
                QStringLiteral(" left out; their deals are stored:") + m_leftOutTables.text();
    return text;
}

void PbnReader::importGame(const QStringList& lines, int firstLine, bool endsFile) {
    m_gameLine = firstLine;
    m_gameBoard = GameBoard(lines);
    QStringList storedKeys;
    QString leftOut;
    try {
        db::Transaction game(OpenSession.SessionDatabase); // a savepoint inside the file's
        leftOut = importGameRows(lines, storedKeys);
        game.commit();
    } catch (const FileRefusal&) {
        throw;
    } catch (const TmError& error) {
        for (const QString& stored : storedKeys)
            m_storedBoards.remove(stored);
        storedKeys.clear();
        leftOut = error.description();
    }
    if (!storedKeys.isEmpty()) {
        ++m_storedGames;
        return;
    }
    if (endsFile && EndsInsideTag(lines.constLast()))
        leftOut = QStringLiteral("the file ends inside a tag");
    if (!leftOut.isEmpty())
        m_leftOutGames.add(place(0), leftOut);
}

QString PbnReader::importGameRows(const QStringList& lines, QStringList& storedKeys) {
    db::Database& session = OpenSession.SessionDatabase;
    double board = 0; // a board outside 1 to 32767 refuses the file once its deal is stored
    const auto stored = [this, &board] {
        return board >= 1 && board <= 32767 && m_storedBoards.contains(key(int(board)));
    };
    bool boardSeen = false;
    QStringList holdings;
    bool dealSeen = false;
    for (qsizetype at = 0; at < lines.size(); ++at) {
        const QString& line = lines.at(at);
        const QString tag = TagName(line);
        if (tag == QLatin1String("[board")) {
            board = RoundHalfEven(Val(TagValue(line)));
            if (stored()) // a repeated board: the first game with it stands
                return storedKeys.isEmpty() ? repeatedBoard(int(board), lines) : QString();
            boardSeen = true;
        } else if (tag == QLatin1String("[deal")) {
            holdings = DealHoldings(TagValue(line));
            dealSeen = true;
        } else if (tag == QLatin1String("[optimumresulttable")) {
            if (stored())
                importOptimumResultTable(int(board), at + 1, lines);
        }
        if (boardSeen && dealSeen) {
            const int number = BoardNumber(board);
            StoreHandRecord(session, m_section, number, holdings);
            m_storedBoards.insert(key(number), {m_gameLine, holdings});
            storedKeys.push_back(key(number));
            boardSeen = dealSeen = false;
        }
    }
    if (!storedKeys.isEmpty())
        return {};
    if (boardSeen)
        return QStringLiteral("no deal");
    if (dealSeen)
        return QStringLiteral("no board number");
    return {};
}

QString PbnReader::repeatedBoard(int board, const QStringList& lines) const {
    const StoredDeal first = m_storedBoards.value(key(board));
    for (const QString& line : lines) {
        if (TagName(line) != QLatin1String("[deal"))
            continue;
        const QString value = TagValue(line);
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

bool PbnReader::importOptimumResultTable(int board, qsizetype first, const QStringList& lines) {
    static const QString seats = QStringLiteral("NESW");
    // "NT" and "N" both name notrump, the fifth strain.
    static const QStringList strains{QStringLiteral("S"),  QStringLiteral("H"),
                                     QStringLiteral("D"),  QStringLiteral("C"),
                                     QStringLiteral("NT"), QStringLiteral("N")};
    db::Database& session = OpenSession.SessionDatabase;
    try {
        db::Transaction table(session);
        QStringList fields{QStringLiteral("Section"), QStringLiteral("Board")};
        db::Params values{m_section, board};
        for (qsizetype at = first; at < first + kTableLines; ++at) {
            if (at >= lines.size())
                throw TmError(ErrorNumber::SubscriptOutOfRange,
                              QStringLiteral("Subscript out of range: the double-dummy table has "
                                             "fewer than 20 lines"));
            const QString text = lines.at(at).simplified();
            const QStringList tokens = text.split(QLatin1Char(' '));
            if (tokens.size() < 3)
                return false;
            const qsizetype seat = tokens.at(0).size() == 1 ? seats.indexOf(tokens.at(0)) : -1;
            const qsizetype strain = strains.indexOf(tokens.at(1));
            if (seat < 0 || strain < 0) {
                MsgBox(QStringLiteral("Houston we have a problem!"));
                continue;
            }
            // A count no deal can give would reach the printed tables and the app as it stands.
            const bool number = IsNumeric(tokens.at(2));
            const double tricks = number ? NumberFromText(tokens.at(2)) : -1;
            if (!number || tricks != RoundHalfEven(tricks) || tricks < 0 || tricks > 13) {
                m_leftOutTables.add(place(at),
                                    QStringLiteral("\"%1\": %2 is no trick count from 0 to 13")
                                        .arg(ReadableText(text), ReadableText(tokens.at(2))));
                return false;
            }
            const QString field = TrickField(int(seat), int(std::min<qsizetype>(strain, 4)));
            const qsizetype known = fields.indexOf(field);
            if (known >= 0) {
                values[known] = int(tricks);
            } else {
                fields.push_back(field);
                values.push_back(int(tricks));
            }
        }
        // A table with a field missing would stand for tricks nobody computed.
        if (fields.size() != 2 + kTableLines)
            return false;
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
        m_leftOutTables.add(place(first - 1), error.description());
        return false;
    }
}

bool ImportPBNFile(int section, const QString& path) {
    return PbnReader(section, path).importFile();
}

} // namespace tally
