// The check that every call that blocks goes through the program's own wait (WindowWait), and
// that only the print system's module uses Qt's print support.

#include "support/SourceCheck.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

namespace {

// Every call that blocks the calling thread, of the C library, POSIX, Qt and each library the
// program links, with code that takes it. Kept here, not read from the check's table: a road the
// table does not hold fails the test below.
std::vector<tmtest::PlantedRoad> blockingRoads() {
    return {
        // Sleeps.
        {"::sleep", "unsigned left = sleep(1);"},
        {"::usleep", "int r = usleep(1000);"},
        {"::nanosleep", "int r = nanosleep(&span, nullptr);"},
        {"::clock_nanosleep", "int r = clock_nanosleep(CLOCK_MONOTONIC, 0, &span, nullptr);"},
        {"::sqlite3_sleep", "int r = sqlite3_sleep(10);"},
        {"std::this_thread::sleep_for", "std::this_thread::sleep_for(std::chrono::milliseconds(1));"},
        {"std::this_thread::sleep_until", "std::this_thread::sleep_until(std::chrono::steady_clock::now());"},
        {"QThread::sleep", "QThread::sleep(1);"},
        {"QThread::msleep", "QThread::msleep(1);"},
        {"QThread::usleep", "QThread::usleep(1);"},
        // Waits for descriptors, processes, threads and the network.
        {"::select", "int r = select(1, nullptr, nullptr, nullptr, nullptr);"},
        {"::pselect", "int r = pselect(1, nullptr, nullptr, nullptr, nullptr, nullptr);"},
        {"::poll", "int r = poll(&ready, 1, -1);"},
        {"::ppoll", "int r = ppoll(&ready, 1, nullptr, nullptr);"},
        {"::epoll_wait", "int r = epoll_wait(fd, nullptr, 1, -1);"},
        {"::epoll_pwait", "int r = epoll_pwait(fd, nullptr, 1, -1, nullptr);"},
        {"::read", "ssize_t got = read(fd, buffer, sizeof buffer);"},
        {"::readv", "ssize_t got = readv(fd, nullptr, 0);"},
        {"::pread", "ssize_t got = pread(fd, buffer, sizeof buffer, 0);"},
        {"::preadv", "ssize_t got = preadv(fd, nullptr, 0, 0);"},
        {"::fread", "size_t got = fread(buffer, 1, sizeof buffer, stream);"},
        {"::fgets", "char* got = fgets(buffer, sizeof buffer, stream);"},
        {"::getline", "ssize_t got = getline(nullptr, nullptr, stream);"},
        {"::splice", "ssize_t moved = splice(fd, nullptr, fd, nullptr, 1, 0);"},
        {"::sendfile", "ssize_t moved = sendfile(fd, fd, nullptr, 1);"},
        {"::mq_timedreceive", "ssize_t got = mq_timedreceive(fd, buffer, sizeof buffer, nullptr, &span);"},
        {"::recv", "ssize_t got = recv(fd, buffer, sizeof buffer, 0);"},
        {"::recvfrom", "ssize_t got = recvfrom(fd, buffer, sizeof buffer, 0, nullptr, nullptr);"},
        {"::recvmsg", "ssize_t got = recvmsg(fd, nullptr, 0);"},
        {"::recvmmsg", "int got = recvmmsg(fd, nullptr, 1, 0, nullptr);"},
        {"::msgrcv", "ssize_t got = msgrcv(fd, buffer, sizeof buffer, 0, 0);"},
        {"::mq_receive", "ssize_t got = mq_receive(fd, buffer, sizeof buffer, nullptr);"},
        {"::write", "ssize_t put = write(fd, buffer, sizeof buffer);"},
        {"::writev", "ssize_t put = writev(fd, nullptr, 0);"},
        {"::pwrite", "ssize_t put = pwrite(fd, buffer, sizeof buffer, 0);"},
        {"::pwritev", "ssize_t put = pwritev(fd, nullptr, 0, 0);"},
        {"::mq_timedsend", "int put = mq_timedsend(fd, buffer, sizeof buffer, 0, &span);"},
        {"::send", "ssize_t put = send(fd, buffer, sizeof buffer, 0);"},
        {"::sendto", "ssize_t put = sendto(fd, buffer, sizeof buffer, 0, nullptr, 0);"},
        {"::sendmsg", "ssize_t put = sendmsg(fd, nullptr, 0);"},
        {"::sendmmsg", "int put = sendmmsg(fd, nullptr, 1, 0);"},
        {"::msgsnd", "int put = msgsnd(fd, buffer, sizeof buffer, 0);"},
        {"::mq_send", "int put = mq_send(fd, buffer, sizeof buffer, 0);"},
        {"::accept", "int peer = accept(fd, nullptr, nullptr);"},
        {"::accept4", "int peer = accept4(fd, nullptr, nullptr, 0);"},
        {"::connect", "int r = connect(fd, nullptr, 0);"},
        {"::flock", "int r = flock(fd, LOCK_EX);"},
        {"::lockf", "int r = lockf(fd, F_LOCK, 0);"},
        {"::fcntl", "int r = fcntl(fd, F_SETLKW, nullptr);"},
        {"::system", "int r = system(p);"},
        {"::popen", "FILE* f = popen(p, \"r\");"},
        {"::pclose", "int r = pclose(stream);"},
        {"::wait", "pid_t done = wait(nullptr);"},
        {"::waitpid", "pid_t done = waitpid(-1, nullptr, 0);"},
        {"::waitid", "int r = waitid(P_ALL, 0, nullptr, WEXITED);"},
        {"::wait3", "pid_t done = wait3(nullptr, 0, nullptr);"},
        {"::wait4", "pid_t done = wait4(-1, nullptr, 0, nullptr);"},
        {"::fsync", "int r = fsync(fd);"},
        {"::fdatasync", "int r = fdatasync(fd);"},
        {"::sync", "sync();"},
        {"::syncfs", "int r = syncfs(fd);"},
        {"::sync_file_range", "int r = sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_AFTER);"},
        {"::msync", "int r = msync(buffer, sizeof buffer, MS_SYNC);"},
        {"::sqlite3_busy_timeout", "int r = sqlite3_busy_timeout(sqlite, 1000);"},
        {"::sqlite3_step", "int r = sqlite3_step(nullptr);"},
        {"::sqlite3_exec", "int r = sqlite3_exec(sqlite, p, nullptr, nullptr, nullptr);"},
        {"::sqlite3_backup_step", "int r = sqlite3_backup_step(nullptr, -1);"},
        {"::sqlite3_prepare*", "int r = sqlite3_prepare_v2(sqlite, p, -1, nullptr, nullptr);"},
        {"::sqlite3_wal_checkpoint*", "int r = sqlite3_wal_checkpoint_v2(sqlite, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);"},
        {"::sqlite3_get_table", "int r = sqlite3_get_table(sqlite, p, nullptr, nullptr, nullptr, nullptr);"},
        {"::SQLConnect*", "SQLRETURN r = SQLConnect(odbc, nullptr, 0, nullptr, 0, nullptr, 0);"},
        {"::SQLDriverConnect*", "SQLRETURN r = SQLDriverConnect(odbc, nullptr, nullptr, 0, nullptr, 0, nullptr, 0);"},
        {"::SQLExecDirect*", "SQLRETURN r = SQLExecDirect(nullptr, nullptr, 0);"},
        {"::SQLExecute", "SQLRETURN r = SQLExecute(nullptr);"},
        {"::SQLFetch", "SQLRETURN r = SQLFetch(nullptr);"},
        {"::sqlite3_close", "int r = sqlite3_close(sqlite);"},
        {"::getaddrinfo", "int r = getaddrinfo(p, nullptr, nullptr, nullptr);"},
        {"::gethostbyname", "hostent* host = gethostbyname(p);"},
        {"::gethostbyaddr", "hostent* host = gethostbyaddr(buffer, 4, AF_INET);"},
        {"::getnameinfo", "int r = getnameinfo(nullptr, 0, nullptr, 0, nullptr, 0, 0);"},
        {"::pthread_join", "int r = pthread_join(thread, nullptr);"},
        {"::pthread_timedjoin_np", "int r = pthread_timedjoin_np(thread, nullptr, &span);"},
        {"::pthread_barrier_wait", "int r = pthread_barrier_wait(nullptr);"},
        {"::pthread_cond_clockwait", "int r = pthread_cond_clockwait(&condition, &mutex, CLOCK_MONOTONIC, &span);"},
        {"::sem_clockwait", "int r = sem_clockwait(&semaphore, CLOCK_MONOTONIC, &span);"},
        {"::pthread_cond_wait", "int r = pthread_cond_wait(&condition, &mutex);"},
        {"::pthread_cond_timedwait", "int r = pthread_cond_timedwait(&condition, &mutex, &span);"},
        {"::sem_wait", "int r = sem_wait(&semaphore);"},
        {"::sem_timedwait", "int r = sem_timedwait(&semaphore, &span);"},
        {"::curl_easy_perform", "CURLcode r = curl_easy_perform(easy);"},
        {"::curl_multi_wait", "CURLMcode r = curl_multi_wait(multi, nullptr, 0, 1000, nullptr);"},
        {"::curl_multi_poll", "CURLMcode r = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);"},
        {"*/cups/*", "int count = cupsGetDests(nullptr);"},
        {"QHostInfo::fromName", "QHostInfo host = QHostInfo::fromName(path);"},
        {"QDBusConnection::call", "QDBusMessage answer = QDBusConnection::sessionBus().call(QDBusMessage());"},
        {"QDBusAbstractInterface::call", "QDBusMessage answer = bus->call(path);"},
        {"QDBusAbstractInterface::callWithArgumentList", "QDBusMessage answer = bus->callWithArgumentList(QDBus::Block, path, {});"},
        {"QDBusPendingCall::waitForFinished", "pending->waitForFinished();"},
        {"QProcess::execute", "int r = QProcess::execute(path, {});"},
        {"std::thread::join", "worker->join();"},
        {"std::jthread::~jthread", "std::jthread joined([] {});"},
        {"std::async", "auto later = std::async([] {});"},
        {"QFutureSynchronizer::*", "QFutureSynchronizer<int> synchronizer;"},
        {"QThreadPool::~QThreadPool", "QThreadPool pool;"},
        {"Qt::BlockingQueuedConnection", "auto kind = Qt::BlockingQueuedConnection;"},
        {"std::jthread::join", "jworker->join();"},
        {"std::future::get", "int value = future.get();"},
        {"std::future::wait*", "future.wait();"},
        {"std::__basic_future::wait*", "future.wait_for(std::chrono::seconds(1));"},
        {"std::shared_future::get", "int value = shared.get();"},
        {"std::condition_variable::wait*", "condition_variable.wait(lock);"},
        {"std::condition_variable_any::wait*", "condition_any.wait(lock);"},
        {"std::counting_semaphore::acquire", "counting.acquire();"},
        {"std::counting_semaphore::try_acquire_for", "bool got = counting.try_acquire_for(std::chrono::seconds(1));"},
        {"std::latch::wait", "latch.wait();"},
        {"std::latch::arrive_and_wait", "latch.arrive_and_wait();"},
        {"QWaitCondition::wait", "bool woken = waitCondition.wait(&qmutex);"},
        {"QSemaphore::acquire", "semaphore_->acquire();"},
        {"QSemaphore::tryAcquire", "bool got = semaphore_->tryAcquire(1, 1000);"},
        {"QThread::wait", "bool done = qthread->wait();"},
        {"std::barrier::arrive_and_wait", "barrier.arrive_and_wait();"},
        {"QThreadPool::waitForDone", "bool done = QThreadPool::globalInstance()->waitForDone();"},
        {"QtConcurrent::blocking*", "QtConcurrent::blockingMap(numbers, [](int&) {});"},
        {"QSystemSemaphore::acquire", "bool got = systemSemaphore->acquire();"},
        {"QLockFile::lock", "bool got = lockFile->lock();"},
        {"QLockFile::tryLock", "bool got = lockFile->tryLock(1000);"},
        {"::sigwait", "int r = sigwait(&signalSet, &fd);"},
        {"::sigsuspend", "int r = sigsuspend(&signalSet);"},
        {"::sigtimedwait", "int r = sigtimedwait(&signalSet, nullptr, &span);"},
        {"::sigwaitinfo", "int r = sigwaitinfo(&signalSet, nullptr);"},
        {"::pause", "int r = pause();"},
        {"QFuture::waitForFinished", "qfuture.waitForFinished();"},
        {"QFuture::result", "int value = qfuture.result();"},
        {"QFutureWatcherBase::waitForFinished", "watcher->waitForFinished();"},
        {"QIODevice::waitFor*", "bool ready = process->waitForReadyRead(1000);"},
        {"QProcess::waitFor*", "bool done = process->waitForFinished(1000);"},
        {"QAbstractSocket::waitFor*", "bool done = tcpSocket->waitForConnected(1000);"},
        {"QLocalSocket::waitFor*", "bool done = local->waitForConnected(1000);"},
        {"QLocalServer::waitFor*", "bool done = server->waitForNewConnection(1000);"},
        {"QTcpServer::waitFor*", "bool done = tcpServer->waitForNewConnection(1000);"},
        {"QSerialPort::waitFor*", "bool done = serial->waitForBytesWritten(1000);"},
        {"tally::SerialPort::waitFor*", "bool done = serialPort->waitForBytes(1, QDeadlineTimer());"},
        // Nested loops and modal windows: the window's thread runs a loop of its own inside the call.
        {"QCoreApplication::processEvents", "QCoreApplication::processEvents();"},
        {"QCoreApplication::sendPostedEvents", "QCoreApplication::sendPostedEvents();"},
        {"QAbstractEventDispatcher::processEvents", "bool any = QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);"},
        {"QEventLoop::*", "QEventLoop loop;"},
        {"QDialog::exec", "int answer = dialog->exec();"},
        {"QProgressDialog::setValue", "progress->setValue(1);"},
        {"QMenu::exec", "QAction* chosen = menu->exec(QPoint());"},
        {"QDrag::exec", "Qt::DropAction done = drag->exec();"},
        {"QMessageBox::information", "QMessageBox::information(nullptr, path, path);"},
        {"QMessageBox::warning", "QMessageBox::warning(nullptr, path, path);"},
        {"QMessageBox::critical", "QMessageBox::critical(nullptr, path, path);"},
        {"QMessageBox::question", "QMessageBox::question(nullptr, path, path);"},
        {"QMessageBox::about", "QMessageBox::about(nullptr, path, path);"},
        {"QMessageBox::aboutQt", "QMessageBox::aboutQt(nullptr);"},
        {"QFileDialog::get*", "QString chosen = QFileDialog::getOpenFileName();"},
        {"QInputDialog::get*", "QString typed = QInputDialog::getText(nullptr, path, path);"},
        {"QColorDialog::getColor", "QColor chosen = QColorDialog::getColor();"},
        {"QFontDialog::getFont", "QFont chosen = QFontDialog::getFont(nullptr);"},
        // Qt's print support and anything in its headers.
        {"*/QtPrintSupport/*", "QPrinter pdf(QPrinter::HighResolution);"},
        // Waits that no call of their own shows: a destructor that joins, a connection that waits.
        {"std::thread::join", "struct Joined { std::thread t; ~Joined() { t.join(); } };"},
        {"QThread::wait", "struct Waited { QThread* t; ~Waited() { t->wait(); } };"},
        {"std::jthread::~jthread", "struct Owner { std::jthread worker; };"},
        {"QThreadPool::~QThreadPool", "struct Pooled { QThreadPool pool; };"},
        {"QFutureSynchronizer::~QFutureSynchronizer", "struct Synchronized { QFutureSynchronizer<void> all; };"},
        {"std::async", "std::async(std::launch::async, [] {});"},
        {"Qt::BlockingQueuedConnection", "QMetaObject::invokeMethod(qthread, [] {}, Qt::BlockingQueuedConnection);"},
        {"Qt::BlockingQueuedConnection", "QObject::connect(qthread, &QThread::finished, qthread, [] {}, Qt::BlockingQueuedConnection);"},
        {"QProgressDialog::exec", "int answer = progress->exec();"},
        {"QProgressDialog::setValue", "progress->setWindowModality(Qt::ApplicationModal); progress->show(); progress->setValue(2);"},
        {"QMessageBox::exec", "int answer = QMessageBox().exec();"},
    };
}

// Code that names what a road names but waits for nothing: a member or a function of the
// program's own named like a blocking call, a local named like one, a constant of a class whose
// calls are roads, a connection that does not wait. Each tells whether the check reads what a
// name refers to, not the name.
const char* const kSameNamedWaits = R"(namespace quiet {
struct Runner {
    int exec();
    void join();
    bool wait(int);
    void sleep(int);
    int select(int);
    void setValue(int);
};
void sleep(int);
int poll(int);
enum Connection { BlockingQueuedConnection };
} // namespace quiet
struct Dialogs {
    void processEvents();
};
void sameNamed(quiet::Runner& runner, Dialogs& dialogs) {
    runner.exec();
    runner.join();
    runner.wait(1);
    runner.sleep(1);
    runner.select(1);
    runner.setValue(1);
    quiet::sleep(1);
    quiet::poll(1);
    dialogs.processEvents();
    auto blocking = quiet::BlockingQueuedConnection;
    int system = 0, pause = system;
    auto flags = QEventLoop::ExcludeUserInputEvents;
    auto queued = Qt::QueuedConnection;
    std::thread* started = worker;
    (void)blocking; (void)pause; (void)flags; (void)queued; (void)started;
}
)";

// The check names every blocking road of the class wherever it is written, the platform folder
// outside the wait's own files included (a src/platform/Print* file other than PrintSystem and
// PrintTarget is not the print system), and nothing in comments, strings, the print system or
// code that only names what a road names.
TEST(WindowWaitCheck, NamesEveryRoadOfTheClassInEveryDisguise) {
    // QObject::connect in a generic lambda, a name the template leaves open, is no socket's
    // connect; a thread started is no wait.
    const QString notRoads = QString("struct PlantedWindow : QObject {\n"
                                     "    void wire(QAbstractButton* button) {\n"
                                     "        const auto on = [this](QAbstractButton* b, auto rule) {\n"
                                     "            connect(b, &QAbstractButton::toggled, this, rule);\n"
                                     "        };\n"
                                     "        on(button, [] {});\n"
                                     "        qthread->start();\n"
                                     "    }\n"
                                     "};\n") +
                             kSameNamedWaits;
    // The first path is a file where the roads must be named, the second the print system's own,
    // where they are allowed. PrintPreview.cpp is chosen because it shares the folder and the
    // Print prefix, so an exemption by prefix would fail here. In the planted window the type of
    // rule is open, so connect is not resolved until the lambda is called, and matching the bare
    // name would take it for ::connect. In the same-named code, QEventLoop::ExcludeUserInputEvents
    // is the sharpest case: QEventLoop::* is a road, yet a constant of that class waits for
    // nothing.
    tmtest::expectEveryRoadNamed("check-window-waits", blockingRoads(),
                                 "src/platform/PrintPreview.cpp", "src/platform/PrintSystem.cpp",
                                 notRoads);
}

// The prompt service's file is no door as a whole: only its function that runs a window modally
// is, and a wait written anywhere else in the file is named.
TEST(WindowWaitCheck, AllowsTheDoorsFunctionNotItsFile) {
    // RunModal and Elsewhere have the same body, so only the function's name can tell the allowed
    // exec from the other. The numbers expected count the planted text's lines from one, with the
    // namespace line as the first: 3 is Elsewhere, 4 is Pumped, and RunModal on 2 must stay
    // unnamed. The path matters as much as the code, since the exemption belongs to that one
    // function in PromptService.cpp. A line added to the planted text shifts the numbers.
    tmtest::expectNamedExactly("check-window-waits",
                               "namespace tally {\n"
                               "int RunModal(QDialog& dialog) { return dialog.exec(); }\n"
                               "int Elsewhere(QDialog& dialog) { return dialog.exec(); }\n"
                               "void Pumped() { QCoreApplication::processEvents(); }\n"
                               "}\n",
                               {3, 4}, "src/platform/PromptService.cpp");
}

// Inside a template a call on a name the template leaves open has no declaration yet: it is a
// road through the class the template names, and by its name alone where the class is a
// parameter, but for a name that many classes share (a smart pointer's or an atomic's).
TEST(WindowWaitCheck, NamesTheRoadsATemplateLeavesOpen) {
    // One case stands on each planted line, and the list holds those that must be named. In take
    // the class is known to be std::future, so get is a road; in raw it is std::unique_ptr, and in
    // value it is a bare parameter, so the same name is passed over. Asked is named because its
    // base QDialog has exec as a road, while Told calls result, a road of QFuture but not of
    // QDialog. Open has only a parameter for its base, so waitForDone is named by its name alone.
    // The last line shows that a generic lambda's auto parameter is open in the same way.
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
