#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace tally {

// The long steps of the program's own, each named where the program log says that a close
// waited for it. A new kind is added here and in the table of LongStep.cpp, and nowhere else;
// every wait on the window's thread (WindowWait) is a step as well.
enum class StepKind {
    CommandLine,       // the command line's steps
    DealAnalysis,      // the analysis of the hand records
    HandRecordSending, // the sending of the hand records
    StationLoad,       // a load of the base station from the tables popup
    CorrectionSave,    // the save of a correction
    MainLoopTick,      // a tick of the main loop (not named)
};

// A step of the program's own that takes long and lets the window paint and its timers tick
// while it works: the command line's steps, the analysis and the sending of hand records, a
// load of the base station, a tick of the main loop. Whatever would end the program or start
// work of its own inside such a step (the main loop's next tick, a close asked for by the end of
// the session, by the scoring program, by the director or by a signal) is kept instead and runs
// once, from the event loop, after the outermost step has ended. Steps nest; everything runs on
// the window's thread.
//
// A step ends before it shows a window that waits for the director, and asks its questions
// before it begins: a window standing inside a step would keep the reading of results and every
// close waiting for the director. So no such window opens inside a step, unless the step has
// handed itself over to the director for the window (HandOver): every window asks
// windowOpens() first.
class LongStep {
public:
    // Whether the main loop's ticks wait for the step's end too. Only a wait for the app server
    // lets them run: the base station is read while the server is slow to answer.
    enum class Ticks { Held, Run };

    explicit LongStep(StepKind kind);
    // `what` names the step where the program log says that a close waited for it ("the
    // analysis of the hand records"); a step with no name (a wait inside a named step) is not
    // named.
    explicit LongStep(QString what, Ticks ticks = Ticks::Held);
    ~LongStep();
    LongStep(const LongStep&) = delete;
    LongStep& operator=(const LongStep&) = delete;

    // Every kind, in the order declared.
    static const std::vector<StepKind>& kinds();
    // How the program log names a step of the kind; empty for a tick of the main loop.
    static QString describe(StepKind kind);

    static bool underWay();
    // A step under way holds the main loop's ticks.
    static bool ticksHeld();
    // The name of the innermost named step under way; empty when none is.
    static QString current();
    // Runs `action` at once when no step is under way. Otherwise keeps it to run after the
    // outermost step has ended, and returns false: an action kept under the same `key` already
    // is not kept twice.
    static bool afterSteps(const QString& key, std::function<void()> action);
    // Keeps a close of the program as afterSteps() keeps any action. Until it has run,
    // closeWaiting() holds: a step that can end early (a read pass, print questions not yet
    // asked) ends rather than keep the close waiting.
    static bool closeAfterSteps(const QString& key, std::function<void()> action);
    static bool closeWaiting();

    // The one rule of every window that waits for the director's answer (a box, a question, an
    // input box, a file dialog, a dialog of the program, the error box, a report): whether it
    // opens now. It does when no step is under way or the innermost one has handed itself over
    // to the director (windowsAllowed()). When it does not, one line on standard error names
    // `window` ("The box \"Erase?\"") and what the program does in its place (`instead`: "\"No\"
    // is taken", "cancelled", "shown once the step has ended"), and the caller does that.
    static bool windowOpens(const QString& window, const QString& instead);
    // The fact windowOpens() judges, asked without opening anything.
    static bool windowsAllowed();

    // While it lives, the innermost step under way is handed over to the director: a window that
    // waits for an answer may open inside it. The step still holds what it held (the main loop's
    // ticks and any close wait for its end), so a hand-over is for the few questions that belong
    // in the middle of a step (the command line's, asked at the start-up before anything is
    // read). A step begun inside the hand-over is not handed over.
    class HandOver {
    public:
        HandOver();
        ~HandOver();
        HandOver(const HandOver&) = delete;
        HandOver& operator=(const HandOver&) = delete;

    private:
        const size_t m_depth;
        const bool m_before;
    };

private:
    // Runs what was kept, unless a step began again meanwhile: then it waits for that one.
    static void runKept();
};

} // namespace tally
