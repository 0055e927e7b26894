/*
 * Carries SIGINT and SIGTERM from the signal handler to the event loop: onSignal() writes one byte
 * into a pipe, the notifier wakes readPipe(), and that emits requested(). The handler finds the
 * pipe through a file-wide descriptor, which is why the constructor sets it before installing the
 * handlers. The destructor goes the other way round: the earlier handlers come back before the
 * descriptor is cleared and the pipe closed.
 */
#include "platform/TerminationSignals.h"

#include "platform/Error.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace tally {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

int g_writeEnd = -1;                              // the pipe the handler writes into
struct sigaction g_previous[std::size(kSignals)]; // put back when the watcher ends

void onSignal(int signal) {
    // The handler can interrupt code that is about to read errno, and write() may change it.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &number, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (g_writeEnd != -1)
        throw TmError(5, QStringLiteral("A second watcher of the termination signals"),
                      QStringLiteral("TerminationSignals"));
    // Non-blocking on both ends: a full pipe makes the handler's write fail instead of hanging,
    // and readPipe()'s loop ends once the pipe is empty.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw TmError(5,
                      QStringLiteral("No pipe for the termination signals: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))),
                      QStringLiteral("TerminationSignals"));
    g_writeEnd = m_pipe[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

TerminationSignals::~TerminationSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_writeEnd = -1;
    m_notifier.reset();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void TerminationSignals::readPipe() {
    unsigned char number = 0;
    while (::read(m_pipe[0], &number, 1) == 1)
        emit requested(number);
}

} // namespace tally
