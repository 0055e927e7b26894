// applink: the app-server client wrapper as a process of its own. It reads length-prefixed JSON
// messages from its standard input, answers each on its standard output, and ends when its
// input closes. It writes nothing else: no log, no diagnostics that could carry a request.
#include "applink/ClientLibrary.h"
#include "applink/ComRestClientWrapper.h"

#include <QCoreApplication>
#include <QDir>
#include <cerrno>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A core file would hold the club's password in clear. Both switches: a core handler that is a
// program (core_pattern "|...") is not bound by the size limit, but never gets a process that is
// not dumpable.
void forbidCoreDumps() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

bool writeAll(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    forbidCoreDumps();
    QCoreApplication app(argc, argv);
    tally::ClientLibrary library(QDir(QCoreApplication::applicationDirPath())
                                     .filePath(QStringLiteral("libcommunicator.so")));
    tally::ComRestClientWrapper wrapper([&library] { return library.makeClient(); });
    tally::MessageReader reader;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        reader.append(QByteArray(buffer, n));
        try {
            while (const std::optional<QJsonObject> message = reader.next())
                if (!writeAll(wrapper.answer(*message)))
                    return 1;
        } catch (const std::exception&) {
            return 2; // not a message: the caller sees the pipe close and fails the call
        }
    }
}
