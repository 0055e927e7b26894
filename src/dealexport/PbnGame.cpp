/*
 * Writes filled cPBNTags games as PBN text, tags in a fixed order, and joins them into one
 * Windows-1252 byte array that is saved in a single call. Auction and Play get their detail lines
 * only when filled, while the other tags are written even when empty. The constructor's dashes in
 * PlayLines mark cards not played, and the writer relies on them to find the end of the play.
 */
#include "dealexport/PbnGame.h"

#include "platform/Cp1252.h"
#include "platform/SafeFileWrite.h"

#include <QStringList>

namespace tally {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString tagLine(const QString& tag, const QString& value) {
    return u'[' + tag + QStringLiteral(" \"") + value + QStringLiteral("\"]") + kCrLf;
}

// Two spaces in front, the last three characters kept.
QString rightAligned(const QString& text) {
    // "S" becomes "  S", while "NT" and "10" get one space in front, so the columns line up.
    return (QStringLiteral("  ") + text).right(3);
}

QString gameText(const cPBNTags& game) {
    QString text;
    text += tagLine(QStringLiteral("Event"), game.EventName);
    text += tagLine(QStringLiteral("Site"), game.EventSite);
    text += tagLine(QStringLiteral("Date"), game.EventDate);
    text += tagLine(QStringLiteral("Board"), game.BoardNumber);
    text += tagLine(QStringLiteral("North"), game.North);
    text += tagLine(QStringLiteral("East"), game.East);
    text += tagLine(QStringLiteral("South"), game.South);
    text += tagLine(QStringLiteral("West"), game.West);
    text += tagLine(QStringLiteral("Dealer"), game.Dealer);
    text += tagLine(QStringLiteral("Vulnerable"), game.Vulnerable);
    text += tagLine(QStringLiteral("Deal"), game.Deal);
    text += tagLine(QStringLiteral("Scoring"), game.Scoring);
    text += tagLine(QStringLiteral("Declarer"), game.Declarer);
    text += tagLine(QStringLiteral("Contract"), game.Contract);
    text += tagLine(QStringLiteral("Result"), game.Result);
    if (game.Auction.isEmpty()) {
        text += tagLine(QStringLiteral("Auction"), QStringLiteral("?"));
    } else {
        text += tagLine(QStringLiteral("Auction"), game.Auction);
        text += game.AuctionLine + kCrLf;
    }
    if (!game.Play.isEmpty()) {
        text += tagLine(QStringLiteral("Play"), game.Play);
        for (const auto& trick : game.PlayLines) {
            // Column 0 belongs to the opening leader, so a dash there ends the play: after five
            // full tricks come five lines and "*". A trick with a dash only in a later column is
            // still written, and thirteen full tricks get no "*".
            if (trick[0] == QLatin1String("-")) {
                text += QStringLiteral("*") + kCrLf;
                break;
            }
            text += QStringList(trick.begin(), trick.end()).join(u' ') + kCrLf;
        }
    }
    text += tagLine(QStringLiteral("DoubleDummyTricks"), game.DoubleDummyTricks);
    // The heading announces right-aligned columns two characters wide; the third character that
    // rightAligned keeps is the space between columns.
    text += tagLine(QStringLiteral("OptimumResultTable"),
                    QStringLiteral("Declarer;Denomination\\2R;Result\\2R"));
    static const QString declarers = QStringLiteral("NESW");
    static const QStringList denominations = {QStringLiteral("S"), QStringLiteral("H"),
                                              QStringLiteral("D"), QStringLiteral("C"),
                                              QStringLiteral("NT")};
    // The row order follows the table's indexes, N E S W and S H D C NT, the same as in the table
    // HandEvaluationOf returns. North's 9 tricks in notrump give "N NT  9".
    for (int declarer = 0; declarer < 4; ++declarer)
        for (int denomination = 0; denomination < 5; ++denomination)
            text += declarers[declarer] + rightAligned(denominations[denomination]) +
                    rightAligned(game.OptimumResultTable[declarer][denomination]) + kCrLf;
    // The last row already ends its own line, so these two line ends leave two empty lines after
    // each game.
    return text + kCrLf + kCrLf;
}

} // namespace

cPBNTags::cPBNTags() {
    // Without this fill, a game with Play set but no cards would not stop at "*" on its first
    // trick.
    for (auto& trick : PlayLines)
        trick.fill(QStringLiteral("-"));
}

QByteArray PbnFileBytes(const std::vector<cPBNTags>& games) {
    QString text;
    for (const cPBNTags& game : games)
        text += gameText(game);
    return ToCp1252(text);
}

void WritePBNFile(const QString& path, const std::vector<cPBNTags>& games) {
    WriteFileSafely(path, PbnFileBytes(games), QString());
}

} // namespace tally
