#include "platform/LongStep.h"

#include "platform/PlatformState.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <utility>

namespace tally {

LongStep::LongStep(QString what, Ticks ticks) {
    Platform.longSteps.emplace_back(std::move(what), ticks == Ticks::Held);
}

LongStep::~LongStep() {
    Platform.longSteps.pop_back();
    if (!Platform.longSteps.empty() || Platform.afterLongSteps.empty())
        return;
    // From the event loop, never from here: the step may be ending by an exception, and what
    // was kept may end the program.
    if (QCoreApplication* const application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &LongStep::runKept, Qt::QueuedConnection);
}

bool LongStep::underWay() {
    return !Platform.longSteps.empty();
}

bool LongStep::ticksHeld() {
    return std::any_of(Platform.longSteps.begin(), Platform.longSteps.end(),
                       [](const auto& step) { return step.second; });
}

QString LongStep::current() {
    const auto named = std::find_if(Platform.longSteps.rbegin(), Platform.longSteps.rend(),
                                    [](const auto& step) { return !step.first.isEmpty(); });
    return named == Platform.longSteps.rend() ? QString() : named->first;
}

bool LongStep::afterSteps(const QString& key, std::function<void()> action) {
    if (!underWay()) {
        action();
        return true;
    }
    auto& kept = Platform.afterLongSteps;
    const bool already = std::any_of(kept.begin(), kept.end(),
                                     [&key](const auto& entry) { return entry.first == key; });
    if (!already)
        kept.emplace_back(key, std::move(action));
    return false;
}

bool LongStep::closeAfterSteps(const QString& key, std::function<void()> action) {
    if (afterSteps(key, std::move(action)))
        return true;
    Platform.closeAfterLongSteps = true;
    return false;
}

bool LongStep::closeWaiting() {
    return Platform.closeAfterLongSteps;
}

void LongStep::runKept() {
    if (underWay())
        return; // the step under way posts this again when it ends
    Platform.closeAfterLongSteps = false;
    const auto kept = std::exchange(Platform.afterLongSteps, {});
    for (const auto& [key, action] : kept)
        action();
}

} // namespace tally
