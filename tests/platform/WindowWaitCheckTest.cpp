// The check that every call that blocks goes through the program's own wait (WindowWait), and
// that only the print system's module uses Qt's print support.

#include "support/SourceCheck.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

namespace {

// The check names every blocking road of its table wherever it is written, the platform folder
// outside the wait's own files included (a src/platform/Print* file other than PrintSystem and
// PrintTarget is not the print system), and nothing in comments, strings or the print system.
TEST(WindowWaitCheck, NamesEveryRoadOfItsTableInEveryDisguise) {
    // The table holds the roads a check once let pass.
    QStringList patterns;
    for (const tmtest::PlantedRoad& road : tmtest::roadsOf("window-waits.roads"))
        patterns << road.pattern;
    for (const char* road :
         {"::sleep", "::usleep", "::nanosleep", "::clock_nanosleep", "::sqlite3_sleep",
          "std::this_thread::sleep_for", "std::this_thread::sleep_until", "QThread::sleep",
          "QThread::msleep", "::select", "::poll", "::epoll_wait", "::read", "::recv", "::system",
          "::popen", "::fsync", "::fdatasync", "::sync", "::getaddrinfo", "::curl_easy_perform",
          "*/cups/*", "QHostInfo::fromName", "QProcess::execute", "QIODevice::waitFor*",
          "QProcess::waitFor*", "QLocalSocket::waitFor*", "QSerialPort::waitFor*",
          "std::future::get", "std::thread::join", "std::condition_variable::wait*",
          "QWaitCondition::wait", "QSemaphore::acquire", "QCoreApplication::processEvents",
          "QCoreApplication::sendPostedEvents", "QEventLoop::*", "QDialog::exec",
          "QMessageBox::warning", "QFileDialog::get*", "QInputDialog::get*",
          "*/QtPrintSupport/*", "tally::SerialPort::waitFor*", "QThreadPool::waitForDone",
          "::sigwait", "std::barrier::arrive_and_wait", "QLockFile::lock"})
        EXPECT_TRUE(patterns.contains(road)) << road;
    EXPECT_EQ(patterns.size(), 101);

    // QObject::connect in a generic lambda, a name the template leaves open, is no socket's
    // connect; a thread started is no wait.
    const QString notRoads = "struct PlantedWindow : QObject {\n"
                             "    void wire(QAbstractButton* button) {\n"
                             "        const auto on = [this](QAbstractButton* b, auto rule) {\n"
                             "            connect(b, &QAbstractButton::toggled, this, rule);\n"
                             "        };\n"
                             "        on(button, [] {});\n"
                             "        qthread->start();\n"
                             "    }\n"
                             "};\n";
    tmtest::expectEveryRoadNamed("check-window-waits", "window-waits.roads",
                                 "src/platform/PrintPreview.cpp", "src/platform/PrintSystem.cpp",
                                 notRoads);
}

} // namespace
