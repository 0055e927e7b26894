#pragma once

#include <QString>
#include <functional>

namespace tally {

// A step of the program's own that takes long and lets the window paint and its timers tick
// while it works: the command line's steps, the analysis and the sending of hand records, a
// load of the base station, a tick of the main loop. Whatever would end the program or start
// work of its own inside such a step (the main loop's next tick, a close asked for by the end of
// the session, by the scoring program, by the director or by a signal) is kept instead and runs
// once, from the event loop, after the outermost step has ended. Steps nest; everything runs on
// the window's thread.
class LongStep {
public:
    // Whether the main loop's ticks wait for the step's end too. Only a wait for the app server
    // lets them run: the base station is read while the server is slow to answer.
    enum class Ticks { Held, Run };

    // `what` names the step where the program log says that a close waited for it ("the
    // analysis of the hand records"); a step with no name (a tick of the main loop) is not named.
    explicit LongStep(QString what, Ticks ticks = Ticks::Held);
    ~LongStep();
    LongStep(const LongStep&) = delete;
    LongStep& operator=(const LongStep&) = delete;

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

private:
    // Runs what was kept, unless a step began again meanwhile: then it waits for that one.
    static void runKept();
};

} // namespace tally
