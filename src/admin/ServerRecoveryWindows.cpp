/*
 * Runs the link's recovery with a progress object that turns its callbacks into the wait window:
 * the start shows it, each result rewrites its label and the end hides it. The report comes after
 * that, and only when it has text.
 */
#include "admin/ServerRecoveryWindows.h"

#include "common/DialogHelpers.h"
#include "common/ResultReportWindow.h"
#include "common/Texts.h"
#include "common/WaitWindow.h"

#include <QLabel>

namespace tally {

namespace {

// The wait window while the recovery sends the results: "Uploading score 3 of 12".
class WaitWindowProgress final : public RecoveryProgress {
public:
    void sendingStarted(int) override {
        ShowPreparing(QString());
        if (QWidget* main = FindMainForm())
            main->repaint();
    }
    void sendingResult(int number, int total) override {
        // Without a label the count is dropped and the sending goes on.
        if (QLabel* label = PreparingLabel())
            SetLabelCaption(label, GetText(685) + QLatin1Char(' ') + QString::number(number) +
                                       QLatin1Char(' ') + GetText(686) + QLatin1Char(' ') +
                                       QString::number(total));
    }
    void sendingEnded() override { HidePreparing(); }
};

} // namespace

RecoveryOutcome RecoverServerInWindows() {
    WaitWindowProgress progress;
    RecoveryOutcome outcome = ServerRecovery(progress);
    // The outcome goes back to the caller either way.
    if (!outcome.report.isEmpty())
        ShowResultReport(outcome.report, FindMainForm());
    return outcome;
}

} // namespace tally
