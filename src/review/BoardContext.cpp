/*
 * Fills the displays around one board from the session database and marks matching results as
 * validated. The three display functions read rows and pass their texts to the list or controls
 * they are given, keeping nothing between calls. ValidateMatchingResults is the one that writes:
 * it reads the accepted result, finds its group and updates the matching rows. The mark it stores,
 * 2, is what FillBoardResultsList later shows in green.
 */
#include "review/BoardContext.h"

#include "common/ScoreNotation.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/DealRows.h"
#include "database/MovementCorrections.h"
#include "database/SessionHandle.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"
#include "review/DealDisplayControls.h"
#include "session/DuplicateScore.h"

#include <QColor>
#include <QTreeWidget>
#include <array>

namespace tally {

namespace {

// The values are the list's column indexes. markRow runs from SectionColumn to ScoreColumn, so
// these two must stay first and last.
enum BoardResultColumn { SectionColumn, PairsColumn, DeclarerColumn, ContractColumn, ScoreColumn };

// The position is the seat number passed to HoldingField and TrickField, so the order must match
// theirs.
constexpr std::array<const char*, 4> kSeats = {"North", "East", "South", "West"};

// Takes both the pair and the single seats; any other text, an empty one included, counts as
// North-South.
bool isEastWest(const QString& direction) {
    return direction == QLatin1String("EW") || direction == QLatin1String("W") ||
           direction == QLatin1String("E");
}

// Only a positive score needs its sign added: 420 becomes "+420", -50 stays "-50" and zero is a
// plain "0".
QString signedScore(int16_t score) {
    return score > 0 ? u'+' + QString::number(score) : QString::number(score);
}

// Mark 0 leaves the row in its normal style and 1 makes it red; any other value makes it green.
void markRow(QTreeWidgetItem* row, int16_t mark) {
    if (mark == 0)
        return;
    const QColor colour = mark == 1 ? QColor(255, 0, 0) : QColor(0, 128, 0);
    for (int column = SectionColumn; column <= ScoreColumn; ++column) {
        QFont font = row->font(column);
        font.setBold(true);
        row->setFont(column, font);
        row->setForeground(column, colour);
    }
}

// The double-dummy level a trick count gives: the tricks above six, or "-" for six or fewer.
QString makeableLevel(const db::Value& tricks) {
    // Nine tricks give 9 - 6 = 3, shown as "3"; six give 0 and five give -1, both shown as "-".
    const int above = tricks.toInt16() - 6;
    return above > 0 ? QString::number(above) : QStringLiteral("-");
}

} // namespace

// The subquery finds the group of the given table, and the outer query takes the board's results
// from the tables of that group, in ID order. The left join keeps a result whose section has no
// row, while the inner join drops one whose table has none. The bound values follow the
// placeholders (board, section, table), not the order of the parameters. Rows are added after
// those already in the list, so a caller wanting a fresh list must clear it first.
void FillBoardResultsList(QTreeWidget* list, int16_t board, int16_t table, int16_t section) {
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(
            R"(SELECT rd."ID", rd."Section", s."Letter", rd."Board", rd."PairNS", rd."PairEW",)"
            R"( rd."Declarer", rd."NS/EW", rd."Contract", rd."Result", rd."Remarks",)"
            R"( rd."SuspiciousContract" FROM "Tables" t)"
            R"( INNER JOIN "ReceivedData" rd ON rd."Table"=t."Table" AND rd."Section"=t."Section")"
            R"( LEFT JOIN "Section" s ON s."ID"=rd."Section")"
            R"( WHERE rd."Board"=? AND t."Group" IN)"
            R"( (SELECT "Group" FROM "Tables" WHERE "Section"=? AND "Table"=?) ORDER BY rd."ID")"),
        {board, section, table});
    for (; !rows.eof(); rows.moveNext()) {
        const QString contract = rows["Contract"].toText();
        const QString result = rows["Result"].toText();
        const QString direction = rows["NS/EW"].toText();
        const int16_t mark = rows["SuspiciousContract"].toInt16();

        auto* row = new QTreeWidgetItem(list);
        row->setText(SectionColumn, rows["Letter"].toText());
        row->setText(PairsColumn, rows["PairNS"].toText() + u'-' + rows["PairEW"].toText());
        row->setText(DeclarerColumn,
                     rows["Declarer"].toText() + u'-' + DirectionToLocal(direction));
        if (IsValidContractLevel(contract)) {
            // The score column is from North-South's side, so an East-West result changes sign: a
            // calculated 420 shows as "-420" and a calculated -50 as "+50".
            double score = Val(CalculateScore(contract, board, direction, result));
            if (isEastWest(direction))
                score = -score;
            row->setText(ContractColumn, ContractToLocal(contract) + u' ' +
                                             ResultToDisplayNotation(result, contract));
            row->setText(ScoreColumn, signedScore(ToInt16(score)));
        } else {
            // Without a valid contract level there is nothing to calculate: the remark takes the
            // contract's place and the score column stays empty.
            row->setText(ContractColumn, SpecialResultToLocal(rows["Remarks"].toText()));
        }
        markRow(row, mark);
    }
}

// Without a deal row the function returns before touching the control, which keeps what it showed
// before. The four holdings of a seat are passed in suit order 0 to 3, the numbering HoldingField
// takes.
void ShowHandRecord(Table& deal, int16_t section, int16_t board) {
    db::Recordset hands = OpenDealRow(OpenSession.SessionDatabase, section, board);
    if (hands.eof())
        return;
    for (int seat = 0; seat < 4; ++seat) {
        const auto holding = [&](int suit) { return hands[HoldingField(seat, suit)].toText(); };
        deal.initSideOfTable(QLatin1String(kSeats[seat]), holding(0), holding(1), holding(2),
                             holding(3));
    }
}

// One evaluation row feeds both controls: five trick counts for each seat, turned into levels, and
// one points value per seat. Without that row both controls keep their earlier contents.
void ShowHandEvaluation(DDSUserControl& doubleDummy, HCPUserControl& points, int16_t section,
                        int16_t board) {
    db::Recordset evaluation = OpenAnalysisRow(OpenSession.SessionDatabase, section, board);
    if (evaluation.eof())
        return;
    for (int seat = 0; seat < 4; ++seat) {
        const auto level = [&](int strain) {
            return makeableLevel(evaluation[TrickField(seat, strain)]);
        };
        doubleDummy.init(QLatin1String(kSeats[seat]), level(0), level(1), level(2), level(3),
                         level(4));
    }
    const auto hcp = [&](int seat) { return evaluation[PointsField(seat)].toText(); };
    points.init(hcp(0), hcp(1), hcp(2), hcp(3));
}

// Compares with the values stored under the ID, so a correction has to be saved before this call
// to count. The row itself is left out of the update, as are rows not marked 1. If rows 10, 14 and
// 17 hold the same result in one group, 14 is marked 1 and 17 is marked 0, a call for 10 changes
// only 14.
bool ValidateMatchingResults(int32_t id) {
    db::Database& database = OpenSession.SessionDatabase;
    db::Recordset row = database.openForwardOnly(
        QStringLiteral(R"(SELECT "Section", "Table", "Board", "Contract", "Result", "NS/EW")"
                       R"( FROM "ReceivedData" WHERE "ID"=?)"),
        {id});
    if (row.eof()) {
        MsgBox(GetText(1160), PromptButtons::Ok, PromptIcon::Critical);
        return false;
    }
    // A result whose table has no row raises "no current record" here.
    const int32_t group =
        database
            .openForwardOnly(
                QStringLiteral(R"(SELECT "Group" FROM "Tables" WHERE "Section"=? AND "Table"=?)"),
                {row["Section"].toInt16(), row["Table"].toInt16()})["Group"]
            .toInt32();
    // The other results of the board in the group that are still flagged and hold the same
    // contract, result and direction as stored.
    database.execute(
        QStringLiteral(
            R"(UPDATE "ReceivedData" SET "SuspiciousContract"=2 WHERE "ID" IN)"
            R"( (SELECT rd1."ID" FROM "Tables" t1 INNER JOIN "ReceivedData" rd1)"
            R"( ON rd1."Section"=t1."Section" AND rd1."Table"=t1."Table")"
            R"( WHERE t1."Group"=? AND rd1."SuspiciousContract"=1 AND rd1."Board"=?)"
            R"( AND rd1."Contract"=? AND rd1."Result"=? AND rd1."NS/EW"=? AND rd1."ID"<>?))"),
        {group, row["Board"].toInt16(), row["Contract"].toText(), row["Result"].toText(),
         row["NS/EW"].toText(), id});
    // True means that the row was found and the update ran, even if no other result matched.
    return true;
}

} // namespace tally
