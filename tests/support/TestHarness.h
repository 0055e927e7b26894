#pragma once

// Every test runs with its own temporary home, configuration, data and runtime folders, a
// scripted prompt service, a settable clock and a recorded program end. The harness installs
// them before each test and checks after it that every queued answer was used. Before and
// after each test it puts every process-wide value and installed service back as a fresh
// process has them (tally::ProcessState), so a test needs no reset of its own.

#include "platform/Clock.h"
#include "platform/PromptService.h"

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <type_traits>
#include <vector>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tmtest {

// Answers prompts from a queue the test fills; a prompt nobody queued an answer for fails
// the test with its text. A prompt asked for inside a step of the program's own is refused as
// the dialogs refuse it (tally::AnsweredInStep, LongStep::windowOpens): it takes no queued
// answer and is listed in refused().
class ScriptedPromptService final : public tally::PromptService {
public:
    void answerMessage(tally::PromptResult result);
    void answerInput(std::optional<QString> text);
    void answerOpenFile(const QString& path);
    void answerSaveFile(const QString& path);

    tally::PromptResult message(const tally::MessageRequest& request) override;
    std::optional<QString> input(const tally::InputRequest& request) override;
    QString openFile(const tally::FileRequest& request) override;
    QString saveFile(const tally::FileRequest& request) override;

    const std::vector<tally::MessageRequest>& messages() const { return m_messages; }
    const std::vector<tally::InputRequest>& inputs() const { return m_inputs; }
    const std::vector<tally::FileRequest>& fileRequests() const { return m_files; }
    // The texts (prompts, captions) of the prompts refused inside a step, in order.
    const QStringList& refused() const { return m_refused; }
    size_t pendingAnswers() const;
    void clear();

private:
    std::deque<tally::PromptResult> m_messageAnswers;
    std::deque<std::optional<QString>> m_inputAnswers;
    std::deque<QString> m_openAnswers;
    std::deque<QString> m_saveAnswers;
    std::vector<tally::MessageRequest> m_messages;
    std::vector<tally::InputRequest> m_inputs;
    std::vector<tally::FileRequest> m_files;
    QStringList m_refused;
};

class FakeClock final : public tally::Clock {
public:
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& when) { m_now = when; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now{QDate(2026, 12, 14), QTime(20, 0, 0)};
};

// Thrown by the recorded program end, so that nothing after EndProgram runs.
struct ProgramEnded : std::runtime_error {
    ProgramEnded() : std::runtime_error("program ended") {}
};

ScriptedPromptService& prompts();
FakeClock& testClock();
int programEndCount();
// An object that lives exactly as long as the current test: the context of single-shot timers
// and connections that must not outlive it.
QObject& testScope();
// Calls `act` once with the modal window, as soon as a `Window` is the one shown. A zero timer
// alone may fire before the window opens: what runs before it (a file made durable, a lock
// waited for) lets the main loop's timers run. Asked on every turn of the main loop while the
// test lives; never called when no such window is shown.
template <typename Window = QWidget>
void whenModalShown(std::type_identity_t<std::function<void(Window*)>> act) {
    auto* timer = new QTimer(&testScope());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!window)
            return;
        timer->stop();
        timer->deleteLater();
        act(window);
    });
    timer->start(0);
}
// The per-test temporary folder that holds HOME and the XDG folders.
QString tempRoot();
// The source tree (fixture files).
QString sourceDir();

// Reads a whole file as UTF-8 text; empty when missing.
QString readTextFile(const QString& path);
void writeTextFile(const QString& path, const QByteArray& bytes);

} // namespace tmtest
