#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

namespace tally {

// Hands the finished PDF document `pdf` to the system's print server (CUPS) as a job for the
// installed printer `name` ("queue" or "queue/instance"), `copies` of it, titled `title`, with
// the options the user keeps for that printer. Blocks while the server takes it, so it runs
// only off the window's thread (PrintSystem); but never past `deadline`: a server that takes
// the connection and never the job is given up then, and the job, cut off, is not printed.
// Empty when the server took the job; otherwise why not, with the server's own words.
QString SubmitPrintJob(const QString& name, const QByteArray& pdf, const QString& title, int copies,
                       const QDeadlineTimer& deadline);

} // namespace tally
