/*
 * Runs the terminal options dialog modally, building it afresh for each call so that no dialog
 * state carries over.
 */
#include "shell/OptionsDialogs.h"

#include "options/frmOptionsTallymaker.h"
#include "platform/PromptService.h"

namespace tally {

void ModalTerminalOptions::show(QWidget* owner) {
    frmOptionsTallymaker dialog(owner);
    RunModal(dialog);
}

void ModalTerminalOptions::showForNewSession(QWidget* owner) {
    // Tested before the dialog is built, so a skipped window changes no option.
    if (SkipUnanswerableWindow(QStringLiteral("The terminal options window"),
                               QStringLiteral("the terminal options as stored are taken")))
        return;
    frmOptionsTallymaker dialog(owner);
    dialog.pubShowAtNewSession = true;
    RunModal(dialog);
}

} // namespace tally
