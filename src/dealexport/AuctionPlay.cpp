/*
 * Turns stored contracts, calls and cards into the text and tables of a PBN game. The free
 * functions work on text and calls alone, while the two recorders are fed row by row and then
 * read. Strains are compared in one upper-case spelling in which "N" becomes "NT". Seats are
 * compared as indexes 0 to 3 clockwise, so partners have the same parity.
 */
#include "dealexport/AuctionPlay.h"

#include <QRegularExpression>

namespace tally {

namespace {

// The number at the start of a text with its sign, as a result is stored ("+1", "-2"); 0 when
// it starts with none.
int leadingNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

bool isPass(const QString& contract) {
    return contract.compare(QLatin1String("PASS"), Qt::CaseInsensitive) == 0;
}

// The strain of a real bid ("1S" gives "S", "3N" and "3NT" give "NT"); empty for any other call.
QString bidStrain(const QString& bid) {
    static const QRegularExpression real(QStringLiteral("^[1-7](NT|N|S|H|D|C)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = real.match(bid.trimmed());
    if (!match.hasMatch())
        return {};
    const QString strain = match.captured(1).toUpper();
    return strain == QLatin1String("N") ? QStringLiteral("NT") : strain;
}

// The strain of a contract without spaces: its letters after the level, doubling marks removed.
QString contractStrain(const QString& contract) {
    // The pattern spans the whole text, so "4 S" with its space gives no strain; the contract has
    // to come in the form PbnContract returns.
    static const QRegularExpression form(QStringLiteral("^[1-7](NT|N|S|H|D|C)X{0,2}$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(contract);
    if (!match.hasMatch())
        return {};
    const QString strain = match.captured(1).toUpper();
    return strain == QLatin1String("N") ? QStringLiteral("NT") : strain;
}

} // namespace

QString PbnContract(const QString& storedContract) {
    QString contract = storedContract;
    contract.remove(u' ');
    if (isPass(contract))
        return QStringLiteral("Pass");
    return contract.replace(u'x', u'X');
}

QString TricksFromContractResult(const QString& contract, const QString& result) {
    // A contract stored as "4 S" is cut to "4"; one stored as "4SX" stays whole, and leadingNumber
    // still reads its 4.
    const QString level = contract.trimmed().section(u' ', 0, 0);
    if (isPass(level) || level.isEmpty() || !level[0].isDigit())
        return {};
    // "4 S" with "+1" gives 4 + 6 + 1 = 11, with "-2" it gives 8, and with "=" it gives 10.
    const int tricks = leadingNumber(level) + 6 +
                       (result.trimmed() == QLatin1String("=") ? 0 : leadingNumber(result));
    return QString::number(tricks);
}

// An erased row's own seat and bid are ignored; with no call left to take back it does nothing.
void AuctionRecorder::add(const QString& seat, const QString& bid, bool erased) {
    if (!erased)
        m_calls.push_back({seat, bid});
    else if (!m_calls.empty())
        m_calls.pop_back();
}

QString AuctionRecorder::text() const {
    QString text;
    for (const AuctionCall& call : m_calls)
        text += call.bid + u' ';
    return text;
}

bool IsDeclarerFromAuction(const QString& declarer, const QString& contract,
                           const std::vector<AuctionCall>& calls) {
    if (isPass(contract))
        return true;
    const QString strain = contractStrain(contract);
    if (strain.isEmpty())
        return false;
    int last = -1;
    for (int i = int(calls.size()) - 1; i >= 0 && last < 0; --i)
        if (SeatIndex(calls[i].seat) >= 0 && bidStrain(calls[i].bid) == strain)
            last = i;
    if (last < 0)
        return false;
    // North and South have the even indexes, East and West the odd ones. After N "1S", S "4S" the
    // last spade bid is South's, side 0, and the first one from that side is North's, so the
    // result is true only for declarer "N".
    const int side = SeatIndex(calls[last].seat) % 2;
    for (int i = 0; i <= last; ++i) {
        const int seat = SeatIndex(calls[i].seat);
        if (seat >= 0 && seat % 2 == side && bidStrain(calls[i].bid) == strain)
            return calls[i].seat == declarer;
    }
    return false;
}

int TrickNumberFromCounter(int counter) {
    return counter >= 1 && counter <= 52 ? (counter + 3) / 4 : 0;
}

int SeatIndex(const QString& seat) {
    static const QStringList seats = {QStringLiteral("N"), QStringLiteral("E"), QStringLiteral("S"),
                                      QStringLiteral("W")};
    return int(seats.indexOf(seat));
}

PlayRecorder::PlayRecorder(const QString& leader) : m_leader(SeatIndex(leader)) {
    for (auto& trick : m_table)
        trick.fill(QStringLiteral("-"));
}

void PlayRecorder::add(const QString& seat, int counter, const QString& card) {
    const int trick = TrickNumberFromCounter(counter);
    const int player = SeatIndex(seat);
    if (trick == 0 || player < 0 || m_leader < 0)
        return;
    // Adding 4 keeps the remainder from going negative: with East leading (1), North (0) lands in
    // (0 - 1 + 4) % 4 = 3, the last column. A second card for the same seat and trick replaces the
    // first.
    m_table[trick - 1][(player - m_leader + 4) % 4] = card;
}

} // namespace tally
