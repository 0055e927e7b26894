/*
 * Builds the fixed-layout widgets that show a deal, its double-dummy values and its high-card
 * points, all made of plain labels placed in twips. Each constructor creates its labels once under
 * their Qt parent, which owns them, and the init methods only replace label texts, so they can be
 * called again for another deal. Table and DDSUserControl turn a seat name into an index through
 * seatIndex and pass the texts on to the child widget of that seat. Seats run North, East, South,
 * West and suits spades to clubs in the member arrays, whatever their order on the screen.
 */
#include "review/DealDisplayControls.h"

#include "common/DialogHelpers.h"
#include "common/TextFit.h"
#include "common/Texts.h"

#include <QFrame>
#include <QLabel>

namespace tally {

namespace {

// Seats in the order the operations name them, with the text of their seat letter.
constexpr std::array<const char*, 4> kSeatNames = {"North", "East", "South", "West"};
// Runs in step with kSeatNames, so the IDs are not ascending: 405 is East and 404 is South.
// Sorting them would swap those two letters.
constexpr std::array<int, 4> kSeatLetterIds = {403, 405, 404, 406};

// 0 to 3 for "North", "East", "South", "West" (case matters); -1 for any other name.
int seatIndex(const QString& sideName) {
    for (int seat = 0; seat < 4; ++seat)
        if (sideName == QLatin1String(kSeatNames[seat]))
            return seat;
    return -1;
}

// Suit signs, spades first; hearts and diamonds are red.
const std::array<QString, 4> kSuitSigns = {QStringLiteral("\u2660"), QStringLiteral("\u2665"),
                                           QStringLiteral("\u2666"), QStringLiteral("\u2663")};
// The seat letters in the current language.
QStringList seatLetters() {
    // Looked up on each call and not kept, so the letters follow the language in force at that
    // moment.
    QStringList letters;
    for (const int id : kSeatLetterIds)
        letters << GetText(id);
    return letters;
}

bool isRedSuit(int suit) {
    return suit == 1 || suit == 2;
}

QLabel* label(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* created = new QLabel(parent);
    created->setObjectName(QLatin1String(name));
    PlaceTwips(created, left, top, width, height);
    return created;
}

// The suit is an index into kSuitSigns and must be 0 to 3; it is not checked here.
QLabel* suitSign(QWidget* parent, const char* name, int suit, double pointSize, int left, int top,
                 int width, int height) {
    QLabel* sign = label(parent, name, left, top, width, height);
    QFont font = sign->font();
    font.setPointSizeF(pointSize);
    sign->setFont(font);
    sign->setText(kSuitSigns[suit]);
    if (isRedSuit(suit)) {
        // A label draws its text in the WindowText colour. The palette is a copy, so the change
        // shows only once it is set back on the label.
        QPalette palette = sign->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        sign->setPalette(palette);
    }
    return sign;
}

// A pointSize of 0 keeps the label's own size. Call it before FitLabelToTexts, so that the fit
// works with the final font.
void setBold(QLabel* target, double pointSize = 0) {
    QFont font = target->font();
    font.setBold(true);
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    target->setFont(font);
}

} // namespace

// Replaces character by character, so the result can be longer than the holding: "T92" becomes
// "1092". Characters without a case of their own, such as the digits 2 to 9 or a lower-case
// letter, pass unchanged, and an empty holding stays empty.
QString LocalizeCardLetters(const QString& holding) {
    QString shown;
    for (const QChar card : holding) {
        switch (card.unicode()) {
        case 'A':
            shown += GetText(439);
            break;
        case 'K':
            shown += GetText(438);
            break;
        case 'Q':
            shown += GetText(437);
            break;
        case 'J':
            shown += GetText(436);
            break;
        case 'T':
            shown += QStringLiteral("10");
            break;
        default:
            shown += card;
        }
    }
    return shown;
}

side::side(QWidget* parent) : QWidget(parent) {
    PlaceTwips(this, 0, 0, 1455, 975);
    constexpr std::array<const char*, 4> signNames = {"lblSpades", "lblHearts", "lblDiamonds",
                                                      "lblClubs"};
    constexpr std::array<const char*, 4> cardNames = {"lblSpadeCards", "lblHeartCards",
                                                      "lblDiamondCards", "lblClubCards"};
    // The suits are 240 twips apart and each holding starts 60 below the top of its sign: for
    // clubs (3) the sign is at 720 and the holding at 780.
    for (int suit = 0; suit < 4; ++suit) {
        // As wide as the sign is drawn, up to the holding beside it.
        suitSign(this, signNames[suit], suit, 11.25, 90, 240 * suit, 270, 285);
        m_holdings[suit] = label(this, cardNames[suit], 360, 60 + 240 * suit, 1215, 195);
    }
}

void side::init(const QString& /*sideName*/, const QString& spades, const QString& hearts,
                const QString& diamonds, const QString& clubs) {
    // Must keep the order of m_holdings, which the constructor fills by suit index.
    const std::array<const QString*, 4> holdings = {&spades, &hearts, &diamonds, &clubs};
    for (int suit = 0; suit < 4; ++suit)
        m_holdings[suit]->setText(holdings[suit]->isEmpty() ? QStringLiteral("-")
                                                            : LocalizeCardLetters(*holdings[suit]));
}

Table::Table(QWidget* parent) : QWidget(parent) {
    PlaceTwips(this, 0, 0, 4275, 3210);
    // North, East, South, West.
    constexpr std::array<std::array<int, 2>, 4> handPlaces = {
        {{1440, 0}, {2760, 1080}, {1440, 2160}, {0, 1080}}};
    for (int seat = 0; seat < 4; ++seat) {
        m_hands[seat] = new side(this);
        m_hands[seat]->setObjectName(QLatin1String(kSeatNames[seat]));
        // Replaces the place and size that the hand's own constructor set, so the height here is
        // 1095 and not 975.
        PlaceTwips(m_hands[seat], handPlaces[seat][0], handPlaces[seat][1], 1455, 1095);
    }
    // Each compass letter carries its own text ID, because this list is not in seat order; the IDs
    // must agree with kSeatLetterIds.
    struct Letter {
        const char* name;
        int textId, left, top, width;
    };
    constexpr std::array<Letter, 4> letters = {{{"lblN", 403, 1830, 1200, 195},
                                                {"lblW", 406, 1560, 1440, 255},
                                                {"lblE", 405, 2040, 1440, 210},
                                                {"lblS", 404, 1830, 1680, 180}}};
    for (const Letter& letter : letters) {
        QLabel* compass = label(this, letter.name, letter.left, letter.top, letter.width, 300);
        setBold(compass, 12);
        compass->setText(GetText(letter.textId));
        FitLabelToTexts(compass, {compass->text()});
    }
}

void Table::initSideOfTable(const QString& sideName, const QString& spades, const QString& hearts,
                            const QString& diamonds, const QString& clubs) {
    const int seat = seatIndex(sideName);
    if (seat >= 0)
        m_hands[seat]->init(sideName, spades, hearts, diamonds, clubs);
}

DDSLineUserControl::DDSLineUserControl(QWidget* parent) : QWidget(parent) {
    PlaceTwips(this, 0, 0, 1845, 255);
    m_seat = label(this, "lblSide", 0, 0, 135, 195);
    setBold(m_seat, 8.25);
    // Fitted to all four seat letters and not to one, since the same class serves every row and
    // gets its letter only in init.
    FitLabelToTexts(m_seat, seatLetters());
    // Spades, hearts, diamonds, clubs, notrump; on the screen clubs come first.
    m_values = {
        label(this, "lblSpades", 1140, 0, 195, 195), label(this, "lblHearts", 840, 0, 210, 195),
        label(this, "lblDiamonds", 540, 0, 150, 195), label(this, "lblClubs", 240, 0, 135, 195),
        label(this, "lblNoTrump", 1440, 0, 225, 195)};
    // The highest level made: 1 to 7, or "-".
    for (QLabel* value : m_values)
        FitLabelToTexts(value, {QStringLiteral("-"), QStringLiteral("7"), QStringLiteral("13")});
}

void DDSLineUserControl::init(const QString& seatLetter, const QString& spades,
                              const QString& hearts, const QString& diamonds, const QString& clubs,
                              const QString& notrump) {
    m_seat->setText(seatLetter);
    // Same order as m_values, spades first, although the labels stand on the screen with clubs on
    // the left.
    const std::array<const QString*, 5> values = {&spades, &hearts, &diamonds, &clubs, &notrump};
    // Two blanks go in front and the last two characters stay: "13" becomes "  13" and then "13".
    // A text longer than two characters would lose its beginning.
    for (size_t strain = 0; strain < values.size(); ++strain)
        m_values[strain]->setText((QStringLiteral("  ") + *values[strain]).right(2));
}

DDSUserControl::DDSUserControl(QWidget* parent) : QWidget(parent) {
    PlaceTwips(this, 0, 0, 1905, 1455);
    // The headings start at the same left positions as the values in DDSLineUserControl (240, 540,
    // 840, 1140 and 1440), as the rows are placed at left 0. Move a column in both places or the
    // headings no longer stand over their values.
    suitSign(this, "lblHeaderClubs", 3, 9.75, 240, -15, 225, 240);
    suitSign(this, "lblHeaderDiamonds", 2, 9.75, 540, -15, 180, 240);
    suitSign(this, "lblHeaderHearts", 1, 9.75, 840, -15, 195, 240);
    suitSign(this, "lblHeaderSpades", 0, 9.75, 1140, -15, 210, 240);
    label(this, "lblHeaderNoTrump", 1440, 15, 300, 195)->setText(GetText(433));
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    PlaceTwips(rule, 270, 270, 1380, 15);
    // North, East, South, West, laid out from the top as North, South, East, West.
    constexpr std::array<int, 4> rowTops = {345, 825, 585, 1065};
    // Goes by seat index, not from top to bottom: East (1) is placed at 825, below South (2) at
    // 585.
    for (int seat = 0; seat < 4; ++seat) {
        m_rows[seat] = new DDSLineUserControl(this);
        m_rows[seat]->setObjectName(QLatin1String(kSeatNames[seat]));
        PlaceTwips(m_rows[seat], 0, rowTops[seat], 1935, 255);
        // Until values arrive, a row shows its seat letter and blank values, so the table is
        // readable before the first init.
        m_rows[seat]->init(GetText(kSeatLetterIds[seat]), {}, {}, {}, {}, {});
    }
}

void DDSUserControl::init(const QString& sideName, const QString& spades, const QString& hearts,
                          const QString& diamonds, const QString& clubs, const QString& notrump) {
    // The seat letter is looked up again along with the values, since the row's init sets both.
    const int seat = seatIndex(sideName);
    if (seat >= 0)
        m_rows[seat]->init(GetText(kSeatLetterIds[seat]), spades, hearts, diamonds, clubs, notrump);
}

HCPUserControl::HCPUserControl(QWidget* parent) : QWidget(parent) {
    PlaceTwips(this, 0, 0, 1185, 1185);
    m_points = {label(this, "lblHCPNorth", 405, 120, 180, 195),
                label(this, "lblHCPEast", 705, 405, 180, 195),
                label(this, "lblHCPSouth", 405, 675, 180, 195),
                label(this, "lblHCPWest", 150, 405, 180, 195)};
    // A hand holds 0 to 37 high-card points.
    QStringList points;
    // The top value is four aces, four kings, four queens and a jack: 16 + 12 + 8 + 1 = 37. Every
    // possible text is offered to the fit, because the widest one depends on the font.
    for (int hcp = 0; hcp <= 37; ++hcp)
        points << QString::number(hcp);
    for (QLabel* seat : m_points)
        FitLabelToTexts(seat, points);
}

void HCPUserControl::init(const QString& north, const QString& east, const QString& south,
                          const QString& west) {
    // In the order of m_points. The texts are shown as given: unlike a void in a hand, an empty
    // one gets no "-".
    const std::array<const QString*, 4> points = {&north, &east, &south, &west};
    for (int seat = 0; seat < 4; ++seat)
        m_points[seat]->setText(*points[seat]);
}

} // namespace tally
