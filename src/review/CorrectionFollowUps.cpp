/*
 * Carries a saved correction to the places that show or use the result: the app queue, the
 * received-results list, the matrix, the log text and the base station. Each function takes what
 * it needs from the SavedCorrection and can be called without the others. The record holds the
 * values as saved and the shown texts those of the dialog's boxes, so text for display comes
 * mostly from the latter.
 */
#include "review/CorrectionFollowUps.h"

#include "common/ResultColumns.h"
#include "common/Settings.h"
#include "common/TextFit.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "link/ServerServices.h"
#include "link/WireEncodings.h"
#include "platform/VbHelpers.h"
#include "review/StoredResultRow.h"
#include "session/IntakeViews.h"
#include "session/LiveSessionState.h"
#include "session/ReadPassServices.h"
#include "session/ReceivedResults.h"

#include <QTreeWidget>

namespace tally {

void QueueCorrectionForApp(const SavedCorrection& saved) {
    if (!IsSectionPublishedToApp(saved.row.section))
        return;
    AppItemForwarder& queue = AppItemForwarder::current();
    // The item is put in the queue before initiateProcess is called, so that the run can include
    // it.
    queue.addScoreCollectionToQueue({QString::number(saved.record.id)},
                                    RunningSession.SectionTable[SectionId{saved.row.section}].GUID);
    queue.initiateProcess(false);
    // The list of changed boards may be absent; the rankings are marked dirty all the same.
    if (OpenSession.UpdatedBoards)
        OpenSession.UpdatedBoards->AddBoardNumber(saved.row.section,
                                                  int16_t(Val(saved.shown[BoardBox])));
    RunningSession.RankingsDirty = true;
}

void UpdateCorrectedListRow(QTreeWidget* list, const SavedCorrection& saved) {
    if (!list)
        return;
    const QString id = QString::number(saved.record.id);
    // The current row is tried first, since the list may hold several rows with the same ID. It
    // counts only if it is selected and its first column has this ID; otherwise the search from
    // the top stops at the first match.
    QTreeWidgetItem* row = list->currentItem();
    if (!row || !row->isSelected() || row->text(0) != id) {
        row = nullptr;
        for (int i = 0; i < list->topLevelItemCount() && !row; ++i)
            if (list->topLevelItem(i)->text(0) == id)
                row = list->topLevelItem(i);
    }
    if (!row)
        return;
    // The boxes from the pairs to the remarks show as the dialog shows them.
    for (int box = PairNSBox; box <= RemarksBox; ++box)
        row->setText(ListColumnOfBox(DetailBox(box)), saved.shown[size_t(box)]);
    // Date, time and processed state come from the record and go through the list's own column
    // formatters, so they look like those of the other rows.
    ResultRowValues values;
    values.date = saved.record.when.date();
    values.time = saved.record.when.time();
    values.processed = saved.record.processed[0];
    for (const int column : {ResultColumn::Date, ResultColumn::Time, ResultColumn::Processed})
        row->setText(column, kResultColumnSpecs[size_t(column)].show(values));
    // Comes last because the column widths have to suit the new texts.
    WidenFollowingColumns(list, row);
}

// Builds a result from both sources: numbers for table, board and declarer are read from the box
// texts, while contract, direction, result and remarks come from the record. Fields not set here
// keep their defaults.
void ShowCorrectionInMatrix(const SavedCorrection& saved) {
    ReceivedResult shown;
    shown.Section = SectionId{saved.row.section};
    shown.Table = int16_t(Val(saved.shown[TableBox]));
    shown.Board = int16_t(Val(saved.shown[BoardBox]));
    shown.Declarer = int16_t(Val(saved.shown[DeclarerBox]));
    shown.Contract = saved.record.contract;
    shown.Direction = saved.record.direction;
    shown.Result = saved.record.result;
    shown.Remarks = saved.record.remarks;
    ReceivedResultViews::current().showInMatrix(saved.record.id, shown);
}

// Section and table are joined without a space: boxes "A", "3", "5" and "8" for section, table and
// pairs give "A3, 5-8" after the heading. Lead and remarks are added only when filled, so no empty
// label or brackets appear.
QString CorrectionLogLine(const DetailTexts& shown) {
    QString line = RemoveAccelerator(GetText(237)) + QStringLiteral(": ") + shown[SectionBox] +
                   shown[TableBox] + QStringLiteral(", ") + shown[PairNSBox] + u'-' +
                   shown[PairEWBox] + QStringLiteral(", ") + GetText(419) + u' ' + shown[RoundBox] +
                   QStringLiteral(", ") + GetText(421) + u' ' + shown[BoardBox] +
                   QStringLiteral(", ") + shown[ContractBox] + u' ' + shown[ResultBox] + u' ' +
                   GetText(422) + u' ' + shown[DeclarerBox] + u' ' + shown[DirectionBox];
    if (!shown[LeadBox].isEmpty())
        line += QStringLiteral(", ") + GetText(413) + u'=' + shown[LeadBox];
    if (!shown[RemarksBox].isEmpty())
        line += QStringLiteral(" (") + shown[RemarksBox] + u')';
    return line;
}

std::optional<int> SendCorrectionToBaseStation(const SavedCorrection& saved) {
    const CorrectionRecord& record = saved.record;
    const ScoreTexts score{record.contract, record.result, record.leadCard, record.remarks,
                           record.direction};
    // The score is encoded for the type of server in use, so the bytes must be made anew for each
    // send.
    const ScoreBytes bytes = EncodeScore(score, record.declarer, record.pairNS, GetServerType());
    const CommandReply reply = UpdateScoreCommand(
        true, RunningSession.SectionTable[SectionId{saved.row.section}].SectionCode,
        saved.row.table, saved.row.round, saved.row.board, bytes);
    // Response code 7 is the only one taken as acceptance; any other is handed back for the caller
    // to report.
    if (reply.responseCode == 7)
        return std::nullopt;
    return reply.responseCode;
}

} // namespace tally
