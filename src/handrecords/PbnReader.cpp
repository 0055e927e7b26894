#include "handrecords/PbnReader.h"

#include "database/SessionHandle.h"
#include "handrecords/ImportHelpers.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace tally {

namespace {

constexpr int kTableLines = 20;

bool IsBlank(const QString& line) {
    for (const QChar c : line)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

QString TagValue(const QString& line) {
    QString value = line.mid(line.indexOf(QLatin1Char(' ')) + 1);
    value.remove(QLatin1Char('"'));
    value.remove(QLatin1Char(']'));
    return value;
}

TmError GameError(const QString& what) {
    return TmError(ErrorNumber::SubscriptOutOfRange,
                   QStringLiteral("Subscript out of range: ") + what);
}

// The sixteen holdings, North to West, of a deal value "E:hand hand hand hand".
QStringList DealHoldings(const QString& value) {
    const QChar first = value.isEmpty() ? QChar() : value.at(0);
    const int firstSeat = first == QLatin1Char('N')   ? 0
                          : first == QLatin1Char('E') ? 1
                          : first == QLatin1Char('S') ? 2
                                                      : 3;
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

} // namespace

QString PbnReader::key(int board) const {
    return QStringLiteral("S%1B%2").arg(m_section).arg(board);
}

bool PbnReader::importFile() {
    m_storedBoards.clear();
    return SectionImport(m_section, m_path).run([this](db::Database&, QString& where) {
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
                importGame(game, gameStart);
            }
            game.clear();
        }
        return true;
    });
}

void PbnReader::importGame(const QStringList& lines, int firstLine) {
    QStringList storedKeys;
    try {
        db::Transaction game(OpenSession.SessionDatabase); // a savepoint inside the file's
        importGameRows(lines, storedKeys);
        game.commit();
    } catch (const FileRefusal&) {
        throw;
    } catch (const TmError& error) {
        for (const QString& stored : storedKeys)
            m_storedBoards.remove(stored);
        MsgBox(error.description() + QStringLiteral("\r\n") + m_path + QStringLiteral(", line ") +
               QString::number(firstLine));
    }
}

void PbnReader::importGameRows(const QStringList& lines, QStringList& storedKeys) {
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
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (space < 0)
            continue;
        const QString tag = line.left(space);
        if (tag == QLatin1String("[Board")) {
            board = RoundHalfEven(Val(TagValue(line)));
            if (stored())
                return; // a repeated board: the first game with it stands
            boardSeen = true;
        } else if (tag == QLatin1String("[Deal")) {
            holdings = DealHoldings(TagValue(line));
            dealSeen = true;
        } else if (tag == QLatin1String("[OptimumResultTable")) {
            if (stored())
                importOptimumResultTable(int(board), at + 1, lines);
        }
        if (boardSeen && dealSeen) {
            const int number = BoardNumber(board);
            StoreHandRecord(session, m_section, number, holdings);
            m_storedBoards.insert(key(number));
            storedKeys.push_back(key(number));
            boardSeen = dealSeen = false;
        }
    }
}

bool PbnReader::importOptimumResultTable(int board, qsizetype first, const QStringList& lines) {
    static const QString seats = QStringLiteral("NESW");
    // "NT" and "N" both name notrump, the fifth strain.
    static const QStringList strains{QStringLiteral("S"),  QStringLiteral("H"),
                                     QStringLiteral("D"),  QStringLiteral("C"),
                                     QStringLiteral("NT"), QStringLiteral("N")};
    static const QRegularExpression spaces(QStringLiteral(" +"));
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
            QString text = lines.at(at);
            text.replace(spaces, QStringLiteral(" "));
            const QStringList tokens = text.trimmed().split(QLatin1Char(' '));
            if (tokens.size() < 3 || text.trimmed().isEmpty())
                return false;
            const qsizetype seat = tokens.at(0).size() == 1 ? seats.indexOf(tokens.at(0)) : -1;
            const qsizetype strain = strains.indexOf(tokens.at(1));
            if (seat < 0 || strain < 0) {
                MsgBox(QStringLiteral("Houston we have a problem!"));
                continue;
            }
            const QString field = TrickField(int(seat), int(std::min<qsizetype>(strain, 4)));
            const qsizetype known = fields.indexOf(field);
            const int tricks = ToInt16(NumberFromText(tokens.at(2)));
            if (known >= 0) {
                values[known] = tricks;
            } else {
                fields.push_back(field);
                values.push_back(tricks);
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
        MsgBox(error.description() + QStringLiteral("\r\n") + m_path);
        return false;
    }
}

bool ImportPBNFile(int section, const QString& path) {
    return PbnReader(section, path).importFile();
}

} // namespace tally
