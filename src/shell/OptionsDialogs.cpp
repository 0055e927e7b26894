#include "shell/OptionsDialogs.h"

#include "options/frmOptionsTallymaker.h"

namespace tally {

void ModalTerminalOptions::show(QWidget* owner) {
    frmOptionsTallymaker dialog(owner);
    dialog.exec();
}

void ModalTerminalOptions::showForNewSession(QWidget* owner) {
    frmOptionsTallymaker dialog(owner);
    dialog.pubShowAtNewSession = true;
    dialog.exec();
}

} // namespace tally
