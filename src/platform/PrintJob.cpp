#include "platform/PrintJob.h"

#include <cups/cups.h>
#include <memory>
#include <sys/socket.h>
#include <utility>

namespace tally {

namespace {

// How often a wait inside the print library looks at the deadline.
constexpr double kLookSeconds = 0.1;

// A server that asks for a password gets none: the library would ask on a terminal the program
// does not have.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

// Called by the library whenever a wait of the connection has gone on kLookSeconds: it goes on
// waiting (1) until the deadline passes, then gives the job up (0).
int waitOnUntil(http_t*, void* deadline) {
    return static_cast<const QDeadlineTimer*>(deadline)->hasExpired() ? 0 : 1;
}

// The options a job takes, freed with it.
class JobOptions {
public:
    JobOptions() = default;
    ~JobOptions() { cupsFreeOptions(m_count, m_list); }
    JobOptions(const JobOptions&) = delete;
    JobOptions& operator=(const JobOptions&) = delete;

    // Adds the option unless it is set already.
    void add(const char* name, const char* value) {
        if (!cupsGetOption(name, m_count, m_list))
            m_count = cupsAddOption(name, value, m_count, &m_list);
    }
    int count() const { return m_count; }
    cups_option_t* list() const { return m_list; }

private:
    int m_count = 0;
    cups_option_t* m_list = nullptr;
};

// How long the cancel of a job given up may take, on a connection of its own.
constexpr int kCancelMs = 2000;

// Cancels a job the program gave up, so that a server that goes on taking it after all does not
// print it: the director, told it was not printed, prints it again. On a connection of its own,
// the job's may be in the middle of a request; bounded as the job was.
void cancelGivenUp(const QByteArray& queue, int job) {
    int cancel = 0;
    const std::unique_ptr<http_t, void (*)(http_t*)> http(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kCancelMs,
                     &cancel),
        httpClose);
    if (!http)
        return;
    const QDeadlineTimer deadline(kCancelMs);
    httpSetTimeout(http.get(), kLookSeconds, waitOnUntil,
                   const_cast<void*>(static_cast<const void*>(&deadline)));
    cupsCancelJob2(http.get(), queue.constData(), job, 0);
}

// A job the server made, cancelled unless it was taken whole.
class JobUntilTaken {
public:
    JobUntilTaken(QByteArray queue, int job) : m_queue(std::move(queue)), m_job(job) {}
    ~JobUntilTaken() {
        if (!m_taken)
            cancelGivenUp(m_queue, m_job);
    }
    JobUntilTaken(const JobUntilTaken&) = delete;
    JobUntilTaken& operator=(const JobUntilTaken&) = delete;
    void taken() { m_taken = true; }

private:
    QByteArray m_queue;
    int m_job;
    bool m_taken = false;
};

QString failure(const char* what, const QDeadlineTimer& deadline) {
    if (deadline.hasExpired())
        return QStringLiteral("%1: no answer in the time allowed").arg(QLatin1String(what));
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromUtf8(cupsLastErrorString()));
}

} // namespace

QString SubmitPrintJob(const QString& name, const QByteArray& pdf, const QString& title, int copies,
                       const QDeadlineTimer& deadline) {
    // The library keeps both for the calling thread alone.
    cupsSetPasswordCB2(noPassword, nullptr);
    int cancel = 0;
    const int connectMs = int(std::max<qint64>(1, deadline.remainingTime()));
    const std::unique_ptr<http_t, void (*)(http_t*)> http(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connectMs,
                     &cancel),
        httpClose);
    if (!http)
        return QStringLiteral("the print server %1 cannot be reached")
            .arg(QString::fromUtf8(cupsServer()));
    httpSetTimeout(http.get(), kLookSeconds, waitOnUntil,
                   const_cast<void*>(static_cast<const void*>(&deadline)));

    const QByteArray full = name.toUtf8();
    const qsizetype slash = full.indexOf('/');
    const QByteArray queue = slash < 0 ? full : full.left(slash);
    const QByteArray instance = slash < 0 ? QByteArray() : full.mid(slash + 1);
    JobOptions options;
    options.add("copies", QByteArray::number(std::max(1, copies)).constData());
    // The options the user keeps for the printer (and its instance), as the print command
    // takes them.
    if (cups_dest_t* const dest = cupsGetNamedDest(
            http.get(), queue.constData(), instance.isEmpty() ? nullptr : instance.constData())) {
        for (int i = 0; i < dest->num_options; ++i)
            options.add(dest->options[i].name, dest->options[i].value);
        cupsFreeDests(1, dest);
    }
    if (deadline.hasExpired())
        return failure("the printer's settings", deadline);

    const QByteArray jobTitle = title.isEmpty() ? QByteArrayLiteral("Document") : title.toUtf8();
    const int job = cupsCreateJob(http.get(), queue.constData(), jobTitle.constData(),
                                  options.count(), options.list());
    if (job == 0)
        return failure("the job was refused", deadline);
    JobUntilTaken made(queue, job);
    const bool sent = cupsStartDocument(http.get(), queue.constData(), job, jobTitle.constData(),
                                        CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE &&
                      cupsWriteRequestData(http.get(), pdf.constData(), size_t(pdf.size())) ==
                          HTTP_STATUS_CONTINUE;
    // A document cut off is dropped by the server with its job; nothing more is sent.
    if (!sent || deadline.hasExpired())
        return failure("the document was not taken", deadline);
    // A wait cut off at the deadline leaves the library's status as it was (the job's "OK"):
    // the job was not taken then, whatever the status says.
    const ipp_status_t finished = cupsFinishDocument(http.get(), queue.constData());
    if (finished > IPP_STATUS_OK_CONFLICTING || cupsLastError() > IPP_STATUS_OK_CONFLICTING ||
        deadline.hasExpired())
        return failure("the document was not taken", deadline);
    made.taken();
    return {};
}

} // namespace tally
