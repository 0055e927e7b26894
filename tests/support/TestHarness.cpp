/*
 * Hooks a gtest listener into the run that builds the services a test talks to, publishes them
 * through file-level pointers, and takes them down again when the test ends. The program reaches
 * the prompt service through the installed interface while the test reaches the same object
 * through prompts(), so answers queued by the test are consumed by the code under test. A prompt
 * is first checked for refusal, then recorded, then given the oldest answer of its kind. The
 * reference accessors are valid only between OnTestStart and OnTestEnd.
 */
#include "TestHarness.h"

#include "platform/LongStep.h"
#include "platform/ProcessState.h"
#include "platform/ProgramExit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace tmtest {

namespace {

// Not owners: the listener's unique_ptrs hold the objects. These are null outside a test, and the
// accessors dereference them unchecked.
ScriptedPromptService* g_prompts = nullptr;
FakeClock* g_clock = nullptr;
QObject* g_scope = nullptr;
int g_programEnds = 0;
QString g_root;

// Counts the ends and throws, so that nothing after the end runs.
class RecordedProgramExit final : public tally::ProgramExit {
public:
    void close() override {
        // Counted before the throw, so a test that catches ProgramEnded already sees the new
        // count.
        ++g_programEnds;
        throw ProgramEnded();
    }
};

QString describe(const tally::MessageRequest& r) {
    return QStringLiteral("message box: ") + r.text;
}

} // namespace

void ScriptedPromptService::answerMessage(tally::PromptResult result) {
    m_messageAnswers.push_back(result);
}
void ScriptedPromptService::answerInput(std::optional<QString> text) {
    // A queued nullopt is an answer in itself, a cancelled box, and is distinct from an empty
    // queue, which fails the test.
    m_inputAnswers.push_back(std::move(text));
}
void ScriptedPromptService::answerOpenFile(const QString& path) {
    m_openAnswers.push_back(path);
}
void ScriptedPromptService::answerSaveFile(const QString& path) {
    m_saveAnswers.push_back(path);
}

tally::PromptResult ScriptedPromptService::message(const tally::MessageRequest& request) {
    // Checked before anything is recorded, so a refused box is missing from messages() and the
    // queued answer waits for the next box that opens.
    if (const std::optional<tally::PromptResult> refused = tally::AnsweredInStep(request)) {
        m_refused << request.text;
        return *refused;
    }
    m_messages.push_back(request);
    if (m_messageAnswers.empty()) {
        // ADD_FAILURE does not leave the function, so the caller still needs a result: Ok where
        // that is the only button, otherwise Cancel.
        ADD_FAILURE() << "unexpected " << describe(request).toStdString();
        return request.buttons == tally::PromptButtons::Ok ? tally::PromptResult::Ok
                                                           : tally::PromptResult::Cancel;
    }
    const auto answer = m_messageAnswers.front();
    m_messageAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedPromptService::input(const tally::InputRequest& request) {
    if (!tally::LongStep::windowOpens(request.prompt, QStringLiteral("cancelled"))) {
        m_refused << request.prompt;
        return std::nullopt;
    }
    m_inputs.push_back(request);
    if (m_inputAnswers.empty()) {
        ADD_FAILURE() << "unexpected input box: " << request.prompt.toStdString();
        return std::nullopt;
    }
    // Taken apart: GCC 12 at -O3 takes a copy of the whole optional text for one that may be
    // read uninitialized.
    const bool answered = m_inputAnswers.front().has_value();
    // A cancel also becomes an empty string here, and only the flag tells them apart: a queued ""
    // returns an optional holding "", a queued nullopt returns nullopt. Both reads must come
    // before pop_front destroys the element.
    const QString text = m_inputAnswers.front().value_or(QString());
    m_inputAnswers.pop_front();
    if (!answered)
        return std::nullopt;
    return text;
}

QString ScriptedPromptService::openFile(const tally::FileRequest& request) {
    if (!tally::LongStep::windowOpens(request.caption, QStringLiteral("cancelled"))) {
        m_refused << request.caption;
        return {};
    }
    // Shared with saveFile, so fileRequests() lists open and save dialogs together in the order
    // they were asked for.
    m_files.push_back(request);
    if (m_openAnswers.empty()) {
        ADD_FAILURE() << "unexpected open-file dialog: " << request.caption.toStdString();
        return {};
    }
    const QString answer = m_openAnswers.front();
    m_openAnswers.pop_front();
    return answer;
}

QString ScriptedPromptService::saveFile(const tally::FileRequest& request) {
    if (!tally::LongStep::windowOpens(request.caption, QStringLiteral("cancelled"))) {
        m_refused << request.caption;
        return {};
    }
    m_files.push_back(request);
    if (m_saveAnswers.empty()) {
        ADD_FAILURE() << "unexpected save-file dialog: " << request.caption.toStdString();
        return {};
    }
    const QString answer = m_saveAnswers.front();
    m_saveAnswers.pop_front();
    return answer;
}

// With two message answers and one save path queued, one message box shown leaves 1 + 0 + 0 + 1 =
// 2.
size_t ScriptedPromptService::pendingAnswers() const {
    return m_messageAnswers.size() + m_inputAnswers.size() + m_openAnswers.size() +
           m_saveAnswers.size();
}

// Drops queued answers, recorded requests and refusals alike. The object keeps its address, so the
// installed pointer stays good.
void ScriptedPromptService::clear() {
    *this = ScriptedPromptService();
}

ScriptedPromptService& prompts() {
    return *g_prompts;
}
FakeClock& testClock() {
    return *g_clock;
}
int programEndCount() {
    return g_programEnds;
}
QObject& testScope() {
    return *g_scope;
}
QString tempRoot() {
    return g_root;
}
QString sourceDir() {
    // The environment variable wins over the compiled-in default.
    return qEnvironmentVariable("TM_SOURCE_DIR", QStringLiteral(TM_SOURCE_DIR_DEFAULT));
}

QString readTextFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void writeTextFile(const QString& path, const QByteArray& bytes) {
    // QFile::open does not create missing parent folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Installs the per-test environment around every test. Every process-wide value and service
// is put back as a fresh process has it before each test, whatever the test before it left,
// and again after it, so that nothing holds a file of the test's folder when it goes.
class HarnessListener final : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        // Must precede the install calls below, which it would otherwise undo.
        tally::ProcessState::resetAll();
        m_dir =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tmtest-XXXXXX"));
        g_root = m_dir->path();
        for (const char* name : {"home", "config", "data", "runtime", "cache"})
            QDir(g_root).mkpath(QString::fromLatin1(name));
        // The XDG rules require the runtime folder to be accessible to its owner alone.
        QFile::setPermissions(g_root + QStringLiteral("/runtime"), QFileDevice::ReadOwner |
                                                                       QFileDevice::WriteOwner |
                                                                       QFileDevice::ExeOwner);
        qputenv("HOME", (g_root + QStringLiteral("/home")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (g_root + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (g_root + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", (g_root + QStringLiteral("/runtime")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (g_root + QStringLiteral("/cache")).toLocal8Bit());
        qputenv("ODBCINI", (g_root + QStringLiteral("/home/odbc.ini")).toLocal8Bit());

        m_prompts = std::make_unique<ScriptedPromptService>();
        m_clock = std::make_unique<FakeClock>();
        m_scope = std::make_unique<QObject>();
        g_prompts = m_prompts.get();
        g_clock = m_clock.get();
        g_scope = m_scope.get();
        g_programEnds = 0;
        // These receive bare pointers, so the objects must outlive their installation, which ends
        // with resetAll() in OnTestEnd.
        tally::PromptService::install(g_prompts);
        tally::Clock::install(g_clock);
        tally::ProgramExit::install(&m_exit);
    }

    void OnTestEnd(const testing::TestInfo& info) override {
        // Only for a passed test: one that failed or was skipped may have stopped before reaching
        // its prompts.
        if (info.result()->Passed() && g_prompts->pendingAnswers() != 0)
            ADD_FAILURE() << g_prompts->pendingAnswers() << " queued prompt answer(s) never used";
        // A window the test closed goes now, with the services it may still call: the next test
        // meets no hidden window of this one among the top-level windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tally::ProcessState::resetAll();
        g_prompts = nullptr;
        g_clock = nullptr;
        g_scope = nullptr;
        // Goes first, taking its child timers and connections with it while the prompt service and
        // clock still exist.
        m_scope.reset();
        m_prompts.reset();
        m_clock.reset();
        // Last, because destroying the QTemporaryDir removes the folder from disk.
        m_dir.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedPromptService> m_prompts;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<QObject> m_scope;
    RecordedProgramExit m_exit;
};

void installHarness() {
    // gtest takes ownership of the listener. End events run in reverse order of appending, so a
    // failure added in OnTestEnd comes before the default printer reports the test's result.
    testing::UnitTest::GetInstance()->listeners().Append(new HarnessListener);
}

} // namespace tmtest
