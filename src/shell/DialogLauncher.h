#pragma once

#include <QString>

class QWidget;

namespace tally {

struct ShellServices;

// The dialogs and routines of the other subsystems that the main window's menus open, each
// modal over the main window.
enum class Launch {
    OpenSessionFile,
    SaveSessionAs,
    CloseSession,
    ExportPbn,
    ExportDup,
    ImportHandRecords,
    PrintHandRecords,
    Synchronize,
    UpdateMovement,
    CloseRounds,
    UploadHandRecords,
    ReadTerminal,
    ReportSession,
    UploadSessionToApp,
    ShowTables,
    ShowAllScores,
    ShowHandRecords,
    RestartNetwork,
    ResetServer,
    RegionSelection,
    ChannelSelection,
    Columns,
    RepairDatabase,
    DatabaseEditor,
    EditMovement,
    UpdateTerminalFirmware,
    TerminalAnalysis, // the argument: the terminal's firmware version
    SecondModelFirmware,
    TerminalOptions,
    GeneralOptions,
    AppSettings,
    About,
};

// Opens what a menu item names. The fallback opens nothing: it tells the user that the item is
// not available.
class DialogLauncher {
public:
    virtual ~DialogLauncher() = default;
    virtual void launch(Launch what, QWidget* owner, const QString& argument = {}) = 0;

    static DialogLauncher& fallback();
};

// The program's launcher: opens the subsystems that are part of the program and tells the user
// when one is not available yet. The hand-record report and the terminal options dialog are
// the services'; the general options dialog is their general options window while it is shown.
class ProgramDialogLauncher final : public DialogLauncher {
public:
    explicit ProgramDialogLauncher(ShellServices& services) : m_services(services) {}
    void launch(Launch what, QWidget* owner, const QString& argument = {}) override;

private:
    ShellServices& m_services;
};

} // namespace tally
