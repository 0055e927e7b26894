#pragma once

#include "platform/ProgramExit.h"

#include <QPointer>

namespace tally {

class frmMain;
class KeptDirectorCalls;
class SingleCopyLock;

// The close of the main window. Refused (false) while a timer tick runs, and when the director
// answers No to the question asked while results are read from a session that has not finished
// (not asked when the main loop closes the window by itself). Otherwise the power hook is
// removed, the program marked as ending, both timers stopped and the splitter positions and the
// window's placement saved; the caller then ends the program.
bool PrepareToClose(frmMain& window);

// The program's one ending: the session database closed, the result columns' widths saved, the
// end line written to the program log, the store of the director calls closed and the
// single-copy lock (when this copy holds it) given up; then the process ends, without unwinding
// the start-up's stack.
class ShellExit final : public ProgramExit {
public:
    explicit ShellExit(frmMain* window, SingleCopyLock* singleCopyLock = nullptr,
                       KeptDirectorCalls* keptCalls = nullptr)
        : m_window(window), m_singleCopyLock(singleCopyLock), m_keptCalls(keptCalls) {}
    void close() override;

private:
    QPointer<frmMain> m_window;
    SingleCopyLock* m_singleCopyLock;
    KeptDirectorCalls* m_keptCalls;
};

} // namespace tally
