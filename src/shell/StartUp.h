#pragma once

#include "platform/PromptService.h"

#include <QString>
#include <functional>
#include <memory>

namespace tally {

class frmMain;
class SingleCopyLock;
struct CommandLine;

// The program's entry: one copy per computer unless started with "/pa", the services of the
// shell installed, the main window loaded and shown, the command line worked through after the
// first show, and the window's events until the program ends. Gives the exit status.
int RunProgram(int argc, char** argv);

// The services of the main window's shell and the seams the program fills with its own
// implementations, set for as long as `run` runs (in RunProgram the window's event loop), put
// back as they were after it; gives what `run` gives. The program's ending gives up
// `singleCopyLock` (when this copy holds one).
int WithProgramServices(frmMain& window, SingleCopyLock* singleCopyLock,
                        const std::function<int()>& run);

// Whether this copy may run: the concurrent instance ("/pa") always; any other copy only while
// no other holds the instance lock, which it then takes into `lock`. A copy refused for another
// running copy has shown text 1048; one whose lock cannot be made has shown the folder and the
// reason; both end at once. Where this user has no private runtime folder, no other user can
// keep the copy out: it runs without the lock and says so once in a box (SayFolderNotUsed).
bool AdmitThisCopy(const CommandLine& line, std::unique_ptr<SingleCopyLock>& lock);

// Where no data folder can be made (no home, a read-only one, a file in its place), the program
// runs with its logs and stores in memory: said once where the director looks.
void SayWhenNoDataFolder();

// The lock that keeps a second copy out: taken in the runtime folder; nullptr when another
// running copy holds it or it cannot be made.
std::unique_ptr<SingleCopyLock> TakeInstanceLock();
// The lock file's path; empty where this user has no private runtime folder.
QString InstanceLockPath();

// After the command line: without a display nobody could open a session later, so a run that has
// none open says so in one line on standard error and ends with status 1.
void EndWithoutSessionOrDisplay();

// What a first run does for the language: with a display it asks with the chooser; without one
// nobody could answer, so it takes English, stores it as the chooser would and says so in one
// line on standard error.
void FirstRunLanguage(bool displayShown);

// The main window's load, in its fixed order: the power hook, the language (the chooser on a
// first run), the program-mode layout, the concurrent instance's status panel, the panes and
// their split positions, the server information rows, the result columns and every caption,
// the filter and sort rows at their first entry; then the splash window over the start line of
// the program log, the base-station search and the check of the player lookup database; the
// pager transmitter; and the window's saved placement.
// `displayShown`: someone can see the language chooser of a first run; without a display the
// first run takes English (FirstRunLanguage).
void LoadMainWindow(frmMain& window, const CommandLine& line, bool displayShown = DisplayShown());

// The start line of the program log, the base-station search with its progress on the splash
// window (whatever the setting DisableServer) and the check of the player lookup database.
void LogStartAndDetectServer(frmMain& window);

} // namespace tally
