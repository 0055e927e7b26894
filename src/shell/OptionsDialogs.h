#pragma once

// The shell's way to the option dialogs: the terminal options, modal over the main window.

#include "shell/ShellServices.h"

namespace tally {

class ModalTerminalOptions final : public TerminalOptionsDialog {
public:
    void show(QWidget* owner) override;
    void showForNewSession(QWidget* owner) override;
};

} // namespace tally
