#pragma once

#include "platform/Installable.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace tally {

// What opening and closing the session database ask of the subsystems built on top of it.
// The program installs one set of hooks, and each of those subsystems fills its members once
// at program start; a member left empty is skipped. The open calls them in this order:
// normaliseTableGroups, loadSectionTable, loadRoundBoards, createAppUploadQueue, bindSessionGrids,
// then (the session now open) setSessionMenuState(true, path), enableResultFilterControls(true),
// enableAppUploadMenu and, after the open's log line, resumeDirectorCalls. The close:
// setServerReadStatus(2) while a base station is connected, releaseSessionGrids, eraseRoundBoards,
// setSessionMenuState(false, ""), enableResultFilterControls(false), releaseAppUploadQueue.
struct SessionOpenHooks : Installable<SessionOpenHooks> {
    // Session provisioning: the table groups, the section table, the board counts of the
    // movement (erased at the close).
    std::function<void()> normaliseTableGroups;
    std::function<void()> loadSectionTable;
    std::function<void()> loadRoundBoards;
    std::function<void()> eraseRoundBoards;
    // App-server publication: a new, empty upload queue for the open session.
    std::function<void()> createAppUploadQueue;
    std::function<void()> releaseAppUploadQueue;
    // Live result intake: result retrieval on (1) or off (2), shown in the status bar.
    std::function<void(int16_t state)> setServerReadStatus;
    // Main window: the monitor and player grids bound to the file; at the close their
    // connections closed, the grids cleared and the suspicious-contract notice hidden.
    std::function<void(const QString& path)> bindSessionGrids;
    std::function<void()> releaseSessionGrids;
    // Main window: the session menus and caption, the result filter and sort controls, the
    // app-upload entry of the Session menu.
    std::function<void(bool sessionOpen, const QString& path)> setSessionMenuState;
    std::function<void(bool enable)> enableResultFilterControls;
    std::function<void()> enableAppUploadMenu;
    // Main window: the director calls and pages this copy kept for the session come back.
    std::function<void()> resumeDirectorCalls;

    // Used while none are installed: no hooks at all.
    static SessionOpenHooks& fallback();
};

} // namespace tally
