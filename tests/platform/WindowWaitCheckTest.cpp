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
          "::sigwait", "std::barrier::arrive_and_wait", "QLockFile::lock", "::write", "::send",
          "::fcntl", "::pthread_cond_timedwait", "::sem_timedwait", "::sync_file_range",
          "::msync", "::sqlite3_busy_timeout", "::sqlite3_step", "::sqlite3_exec",
          "::sqlite3_backup_step", "::sqlite3_close"})
        EXPECT_TRUE(patterns.contains(road)) << road;
    EXPECT_EQ(patterns.size(), 122);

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

// Inside a template a call on a name the template leaves open has no declaration yet: it is a
// road through the class the template names, and by its name alone where the class is a
// parameter, but for a name that many classes share (a smart pointer's or an atomic's).
TEST(WindowWaitCheck, NamesTheRoadsATemplateLeavesOpen) {
    tmtest::expectNamedExactly(
        "check-window-waits",
        "template <typename D> int run(D& d) { return d.exec(); }\n"
        "template <typename D> bool done(D* d) { return d->waitForFinished(10); }\n"
        "template <typename T> void nap() { T::sleep(1); }\n"
        "template <typename T> void nap(int n) { T::template msleep<int>(n); }\n"
        "template <typename T> T take(std::future<T>& f) { return f.get(); }\n"
        "template <typename T, typename S> void due(std::future<T>* f, S s) { f->wait_for(s); }\n"
        "template <typename T> struct Asked : QDialog { int ask() { return this->exec(); } };\n"
        "template <typename B> struct Open : B { bool end() { return this->waitForDone(); } };\n"
        "template <typename T> T* raw(std::unique_ptr<T>& p) { return p.get(); }\n"
        "template <typename P> int value(P& p) { return p.get(); }\n"
        "template <typename T> void ready(std::atomic<T>& a) { a.wait(T{}); }\n"
        "template <typename L> QString joined(const L& l) { return l.join(','); }\n"
        "template <typename T> struct Told : QDialog { int ask() { return this->result(); } };\n"
        "inline auto later = [](auto& dialog) { return dialog.exec(); };\n",
        {1, 2, 3, 4, 5, 6, 7, 8, 14});
}

} // namespace
