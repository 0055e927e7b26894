#include "platform/LongStep.h"

#include "platform/PlatformState.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace tally {

namespace {

struct StepEntry {
    StepKind kind;
    const char* described;
};

constexpr std::array kSteps{
    StepEntry{StepKind::CommandLine, "the command line's steps"},
    StepEntry{StepKind::DealAnalysis, "the analysis of the hand records"},
    StepEntry{StepKind::HandRecordSending, "the sending of the hand records"},
    StepEntry{StepKind::StationLoad, "the load of the base station"},
    StepEntry{StepKind::CorrectionSave, "the save of a correction"},
    StepEntry{StepKind::MainLoopTick, ""},
};

void writeRefusal(const QString& window, const QString& instead) {
    const QString step = LongStep::current();
    const QString line = QStringLiteral("tmpro: ") + window +
                         QStringLiteral(" is not opened inside ") +
                         (step.isEmpty() ? QStringLiteral("a step of the program's own") : step) +
                         QStringLiteral(" (") + instead +
                         QStringLiteral("): the step must end before it shows a window\n");
    std::fputs(qPrintable(line), stderr);
    std::fflush(stderr);
}

// The program's dialogs ask windowOpens() before they open (RunModal). A modal dialog that opens
// by another road (one of the toolkit's own) meets the same rule here, as it is shown: turned
// away, it is closed as if cancelled before the director could reach it. Installed on the
// application while a step is under way.
class StepWindowGuard final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        auto* const dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || !dialog->isModal())
            return false;
        const QString named = !dialog->windowTitle().isEmpty() ? dialog->windowTitle()
                              : !dialog->objectName().isEmpty()
                                  ? dialog->objectName()
                                  : QString::fromLatin1(dialog->metaObject()->className());
        if (LongStep::windowOpens(QStringLiteral("The window \"") + named + QLatin1Char('"'),
                                  QStringLiteral("closed as if cancelled")))
            return false;
        // Not from inside its showing: the dialog's own wait has not begun yet.
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
};

// Never destroyed: steps still begin while the process's static objects go (a wait in the
// destructor of one of them).
StepWindowGuard& windowGuard() {
    static StepWindowGuard* const guard = new StepWindowGuard;
    return *guard;
}

void stepBegun(QString what, bool holdsTicks) {
    if (Platform.longSteps.empty())
        if (auto* const application = qobject_cast<QApplication*>(QCoreApplication::instance()))
            application->installEventFilter(&windowGuard());
    Platform.longSteps.push_back({std::move(what), holdsTicks, false});
}

} // namespace

LongStep::LongStep(StepKind kind) {
    stepBegun(describe(kind), true);
}

LongStep::LongStep(QString what, Ticks ticks) {
    stepBegun(std::move(what), ticks == Ticks::Held);
}

LongStep::~LongStep() {
    Platform.longSteps.pop_back();
    if (!Platform.longSteps.empty())
        return;
    if (QCoreApplication* const application = QCoreApplication::instance())
        application->removeEventFilter(&windowGuard());
    if (Platform.afterLongSteps.empty())
        return;
    // From the event loop, never from here: the step may be ending by an exception, and what
    // was kept may end the program.
    if (QCoreApplication* const application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &LongStep::runKept, Qt::QueuedConnection);
}

const std::vector<StepKind>& LongStep::kinds() {
    static const std::vector<StepKind> all = [] {
        std::vector<StepKind> listed;
        for (const StepEntry& entry : kSteps)
            listed.push_back(entry.kind);
        return listed;
    }();
    return all;
}

QString LongStep::describe(StepKind kind) {
    const auto found = std::find_if(kSteps.begin(), kSteps.end(),
                                    [kind](const StepEntry& entry) { return entry.kind == kind; });
    Q_ASSERT(found != kSteps.end());
    return QString::fromLatin1(found->described);
}

bool LongStep::underWay() {
    return !Platform.longSteps.empty();
}

bool LongStep::ticksHeld() {
    return std::any_of(Platform.longSteps.begin(), Platform.longSteps.end(),
                       [](const auto& step) { return step.holdsTicks; });
}

QString LongStep::current() {
    const auto named = std::find_if(Platform.longSteps.rbegin(), Platform.longSteps.rend(),
                                    [](const auto& step) { return !step.what.isEmpty(); });
    return named == Platform.longSteps.rend() ? QString() : named->what;
}

bool LongStep::windowsAllowed() {
    return Platform.longSteps.empty() || Platform.longSteps.back().handedOver;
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

LongStep::HandOver::HandOver()
    : m_depth(Platform.longSteps.size()),
      m_before(m_depth > 0 && std::exchange(Platform.longSteps.back().handedOver, true)) {}

LongStep::HandOver::~HandOver() {
    if (m_depth > 0 && Platform.longSteps.size() >= m_depth)
        Platform.longSteps[m_depth - 1].handedOver = m_before;
}

bool LongStep::windowOpens(const QString& window, const QString& instead) {
    if (windowsAllowed())
        return true;
    writeRefusal(window, instead);
    return false;
}

} // namespace tally
