#pragma once

// What follows a saved correction of a stored result, piece by piece, in the order the
// correction dialog calls them: the app server's queue and changed boards, the main window's
// list row, the results matrix, the program log and the base station. The results stamp was
// renewed with the row, in its transaction.

#include "review/CorrectionSave.h"

#include <optional>

class QTreeWidget;

namespace tally {

// A correction as saved, with the dialog's boxes as they showed it after the check.
struct SavedCorrection {
    CorrectionRecord record;
    CorrectedRow row;
    DetailTexts shown;
};

// When the row's section is shown in the app: queues the row for the app server, marks its board
// changed for the next rankings upload and the rankings dirty.
void QueueCorrectionForApp(const SavedCorrection& saved);

// The result's row in the main window's received-results list (`list` may be none) takes the
// correction: the selected row when it is the result's, else the first row of its ID.
void UpdateCorrectedListRow(QTreeWidget* list, const SavedCorrection& saved);

// The results matrix shows the corrected result.
void ShowCorrectionInMatrix(const SavedCorrection& saved);

// The program log's line of the correction, in the current language.
QString CorrectionLogLine(const DetailTexts& shown);

// Sends the corrected score to the base station: the response code when the station did not
// take it, nothing when it did.
std::optional<int> SendCorrectionToBaseStation(const SavedCorrection& saved);

} // namespace tally
