#pragma once

#include "platform/Installable.h"

#include <QString>

class QWidget;

namespace tally {

// The dialogs and routines of the other subsystems that the main window's menus open, each
// modal over the main window.
enum class Launch {
    OpenSession,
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

// Opens what a menu item names. The fallback opens the subsystems that are part of the program
// and tells the user, naming the item, when one is not available yet.
class DialogLauncher : public Installable<DialogLauncher> {
public:
    virtual ~DialogLauncher() = default;
    virtual void launch(Launch what, QWidget* owner, const QString& argument = {}) = 0;

    static DialogLauncher& fallback();
};

} // namespace tally
