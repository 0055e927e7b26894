#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace tally {

// SIGINT and SIGTERM turned into a Qt signal on the window's thread, so that Ctrl+C or a
// `kill` ends the program the way its own Exit does (the session closed, the end line logged)
// instead of the process vanishing with the session's log files and the single-copy lock left
// behind. The handler only writes the signal's number into a pipe; everything else runs in the
// event loop. One watcher at a time; its end puts the earlier handlers back.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The exit status a shell expects of a program ended by `signal`: 128 + its number.
    static int exitStatusFor(int signal) { return 128 + signal; }

signals:
    // SIGINT or SIGTERM arrived; `signal` is its number.
    void requested(int signal);

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tally
