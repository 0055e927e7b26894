#pragma once

#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace tmtest {

// Runs one of the project's source checks (scripts/<script>) over the tree at `tree`: its exit
// code and what it printed. The check reads the code with the compile commands of this build.
inline std::pair<int, QString> runSourceCheck(const QString& script, const QString& tree) {
    QProcess check;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString commands = QCoreApplication::applicationDirPath() + "/../compile_commands.json";
    if (QFileInfo::exists(commands))
        environment.insert("TM_COMPILE_DB", commands);
    if (!environment.contains("TM_JOBS"))
        environment.insert("TM_JOBS", "2");
    check.setProcessEnvironment(environment);
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(sourceDir() + "/scripts/" + script, {tree});
    EXPECT_TRUE(check.waitForFinished(-1));
    return {check.exitCode(), QString::fromUtf8(check.readAll())};
}

// One road of a class a check must hold, from the test's own list of the class (never from the
// check's table): what it is (a qualified name; the class it names is the one an alias disguises)
// and code that takes it.
struct PlantedRoad {
    QString pattern;
    QString example;
};

// What every planted example needs: the headers of every road and a variable of each type.
inline const char* plantedPrelude() {
    return R"(#pragma once
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QFontDatabase>
#include <QFutureSynchronizer>
#include <QIcon>
#include <QLibrary>
#include <QMimeDatabase>
#include <QMovie>
#include <QPicture>
#include <QPluginLoader>
#include <QProgressDialog>
#include <QResource>
#include <QTranslator>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDrag>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QFuture>
#include <QFutureWatcher>
#include <QHostInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QInputDialog>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QPdfWriter>
#include <QPixmap>
#include <QPrinter>
#include <QProcess>
#include <QSaveFile>
#include <QSemaphore>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextDocumentWriter>
#include <QSystemSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrent>
#include <QtSerialPort/QSerialPort>
#include <QtSql/QSqlDatabase>
#include <QtDBus/QDBusAbstractInterface>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <atomic>
#include <barrier>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <dlfcn.h>
#include <odbcinst.h>
#include <openssl/bio.h>
#include <openssl/rand.h>
#include <spawn.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/syscall.h>
#include <sys/sendfile.h>
#include <sys/xattr.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <mqueue.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sqlite3.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <xlsxwriter.h>
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/PrivateStoreAside.h"
#include "platform/serial/SerialPort.h"
#include <QDeadlineTimer>

namespace planted {
extern const char* p;
extern const char* q;
extern char buffer[64];
extern sqlite3* sqlite;
extern QString path, other, name;
extern QFile* file;
extern QFileDevice* device;
extern QDir* folder;
extern QFileSystemModel* model;
extern QImage image;
extern QPixmap pixmap;
extern QProcess* process;
extern int fd;
extern timespec span;
extern pollfd ready;
extern FILE* stream;
extern pthread_t thread;
extern pthread_cond_t condition;
extern pthread_mutex_t mutex;
extern sem_t semaphore;
extern CURL* easy;
extern CURLM* multi;
extern std::thread* worker;
extern std::jthread* jworker;
extern std::future<int> future;
extern std::shared_future<int> shared;
extern std::condition_variable condition_variable;
extern std::condition_variable_any condition_any;
extern std::unique_lock<std::mutex> lock;
extern std::counting_semaphore<4> counting;
extern std::latch latch;
extern QWaitCondition waitCondition;
extern QMutex qmutex;
extern QSemaphore* semaphore_;
extern QThread* qthread;
extern QFuture<int> qfuture;
extern QFutureWatcher<int>* watcher;
extern QAbstractSocket* tcpSocket;
extern QLocalSocket* local;
extern QLocalServer* server;
extern QTcpServer* tcpServer;
extern QSerialPort* serial;
extern tally::SerialPort* serialPort;
extern QDialog* dialog;
extern QProgressDialog* progress;
extern QDBusAbstractInterface* bus;
extern QDBusPendingCall* pending;
extern tally::db::Database base;
extern SQLHDBC odbc;
extern QMenu* menu;
extern QDrag* drag;
extern std::barrier<> barrier;
extern QList<int> numbers;
extern QSystemSemaphore* systemSemaphore;
extern QLockFile* lockFile;
extern sigset_t signalSet;
} // namespace planted
using namespace planted;
)";
}

// A tree under `tree` holding every road of `roads`, each in a function of its own, in every
// disguise a road may wear: in each source kind, in the platform folder outside the door's own
// files (as `platformFile`), split over two lines, behind a macro, behind a `using` of its class,
// after a /* */ comment, after a string holding " //", on a line starting with `*`, and with a
// trailing comment. The same text in comments and strings, and in the door's own `allowedFile`,
// is no road, nor is `quietCode`, code that resembles a road. Gives, for each road, the places
// (file:line:, one of them enough) the check must name; `quiet` are the files it must not name.
struct PlantedTree {
    std::vector<std::pair<PlantedRoad, QStringList>> expected;
    QStringList quiet;
};

inline PlantedTree plantEveryRoad(const QString& tree, const std::vector<PlantedRoad>& roads,
                                  const QString& platformFile, const QString& allowedFile,
                                  const QString& quietCode) {
    QDir().mkpath(tree + "/src/common");
    QDir().mkpath(tree + "/src/platform");
    writeTextFile(tree + "/src/common/Prelude.h", plantedPrelude());
    const QString head = "#include \"common/Prelude.h\"\n";

    // The code of a road and the lines it may be on.
    using Planting = std::pair<QString, QList<int>>;
    struct Disguise {
        QString file;
        // The code of road `n` and the line of it the road is on, counted from its first line:
        // one of them when the disguise may put the road on either.
        std::function<Planting(const PlantedRoad&, int n)> plant;
    };
    const auto inFunction = [](int n, const QString& body) {
        return QString("void planted%1() {\n%2\n}\n").arg(n).arg(body);
    };
    // The class a road's pattern names, where its example names it too.
    const auto classOf = [](const PlantedRoad& road) {
        // A class, not one of Qt's namespaces (QtConcurrent).
        static const QRegularExpression qualifiedClass("^(Q[A-Z][A-Za-z]*)::");
        const QRegularExpressionMatch match = qualifiedClass.match(road.pattern);
        if (!match.hasMatch())
            return QString();
        // A class template is named with its arguments, which an alias of the class would lack.
        const QRegularExpression word("\\b" + match.captured(1) + "\\b(?!<)");
        return road.example.contains(word) ? match.captured(1) : QString();
    };
    const std::vector<Disguise> disguises = {
        {platformFile,
         [&](const PlantedRoad& r, int n) -> Planting {
             return {inFunction(n, r.example), {2}};
         }},
        {"src/common/Split.h",
         [&](const PlantedRoad& r, int n) -> Planting {
             QString split = r.example;
             const int at = split.indexOf('(') >= 0 ? split.indexOf('(') + 1 : split.indexOf(' ');
             split.insert(at, "\n        ");
             return {inFunction(n, split), {2, 3}};
         }},
        {"src/common/Macro.hpp",
         [&](const PlantedRoad& r, int n) -> Planting {
             const QString macro = QString("PLANTED_ROAD_%1").arg(n);
             return {"#define " + macro + "() " + r.example + "\n" +
                         inFunction(n, "    " + macro + "()"),
                     {3}};
         }},
        {"src/common/Alias.cc",
         [&](const PlantedRoad& r, int n) -> Planting {
             const QString named = classOf(r);
             if (named.isEmpty())
                 return {inFunction(n, r.example), {2}};
             const QString alias = QString("PlantedAlias%1").arg(n);
             QString example = r.example;
             example.replace(QRegularExpression("\\b" + named + "\\b"), alias);
             return {"using " + alias + " = " + named + ";\n" + inFunction(n, example), {3}};
         }},
        {"src/common/AfterComment.cxx",
         [&](const PlantedRoad& r, int n) -> Planting {
             return {inFunction(n, "/* a comment */ " + r.example), {2}};
         }},
        {"src/common/AfterString.inl",
         [&](const PlantedRoad& r, int n) -> Planting {
             return {inFunction(n, "const char* s = \"a // b\"; " + r.example), {2}};
         }},
        {"src/common/StarLine.h",
         [&](const PlantedRoad& r, int n) -> Planting {
             return {inFunction(n, "int product = 2\n    * 3; " + r.example), {3}};
         }},
        {"src/common/Trailing.cpp",
         [&](const PlantedRoad& r, int n) -> Planting {
             return {inFunction(n, r.example + " // a trailing comment"), {2}};
         }},
    };

    PlantedTree planted;
    planted.expected.reserve(roads.size());
    for (const PlantedRoad& road : roads)
        planted.expected.push_back({road, {}});
    for (const Disguise& disguise : disguises) {
        QString text = head;
        for (std::size_t i = 0; i < roads.size(); ++i) {
            const auto [code, lines] = disguise.plant(roads[i], int(i));
            const int first = int(text.count('\n')) + 1;
            for (int line : lines)
                planted.expected[i].second
                    << QString("%1:%2:").arg(disguise.file).arg(first + line - 1);
            text += code;
        }
        writeTextFile(tree + "/" + disguise.file, text.toUtf8());
    }

    // The same text where it takes no road.
    QString quiet = head + quietCode;
    QString door = head;
    for (std::size_t i = 0; i < roads.size(); ++i) {
        QString asString = roads[i].example;
        asString.replace('\\', "\\\\").replace('"', "\\\"");
        // An example with text of its own (SQL that names a file) takes its road in a string too.
        const QString inString = roads[i].example.contains('"')
                                     ? QString()
                                     : "\n    const char* text = \"" + asString + "\";";
        quiet += inFunction(int(i), "    // " + roads[i].example + "\n    /* " + roads[i].example +
                                        " */\n    /*\n     * " + roads[i].example +
                                        "\n     */" + inString);
        door += inFunction(int(i), roads[i].example);
    }
    writeTextFile(tree + "/src/common/Quiet.cpp", quiet.toUtf8());
    writeTextFile(tree + "/" + allowedFile, door.toUtf8());
    planted.quiet = {"src/common/Quiet.cpp", allowedFile, "src/common/Prelude.h"};
    return planted;
}

// Runs `script` over a tree planted with every road of `roads` and expects each named where it
// stands, and nothing named where the text takes no road, is the door's own or is `quietCode`.
inline void expectEveryRoadNamed(const QString& script, const std::vector<PlantedRoad>& roads,
                                 const QString& platformFile, const QString& allowedFile,
                                 const QString& quietCode) {
    const QString tree = tempRoot() + "/tree";
    const PlantedTree planted = plantEveryRoad(tree, roads, platformFile, allowedFile, quietCode);

    // The quiet files alone: nothing to name.
    const QString quietTree = tempRoot() + "/quiet";
    QDir().mkpath(quietTree + "/src/common");
    QDir().mkpath(quietTree + "/src/platform");
    for (const QString& file : planted.quiet)
        QFile::copy(tree + "/" + file, quietTree + "/" + file);
    const auto [quietExit, quietOutput] = runSourceCheck(script, quietTree);
    EXPECT_EQ(quietExit, 0) << quietOutput.toStdString();

    const auto [code, output] = runSourceCheck(script, tree);
    EXPECT_NE(code, 0);
    EXPECT_FALSE(output.contains("cannot read")) << output.toStdString();
    // A parse says that it is alive.
    EXPECT_TRUE(output.contains(QRegularExpression("source-roads: (\\d+) of \\1 sources read")))
        << output.toStdString();
    for (const auto& [road, places] : planted.expected) {
        for (int disguise = 0; disguise < places.size();) {
            // The places of one disguise: one or two lines of the same file.
            const QString file = places[disguise].section(':', 0, 0);
            bool named = false;
            int next = disguise;
            for (; next < places.size() && places[next].section(':', 0, 0) == file; ++next)
                named = named || output.contains(places[next]);
            EXPECT_TRUE(named) << road.pattern.toStdString() << " (" << road.example.toStdString()
                               << ") not named at " << places[disguise].toStdString();
            disguise = next;
        }
    }
    for (const QString& file : planted.quiet)
        EXPECT_FALSE(output.contains(file + ":")) << output.toStdString();
}

// Runs `script` over a tree holding `code` alone, as `file` (under src/) after the planted
// prelude, and expects exactly the lines `named` (counted from the code's first line) named.
inline void expectNamedExactly(const QString& script, const QString& code,
                               const QList<int>& named,
                               const QString& file = QStringLiteral("src/common/Open.cpp")) {
    const QString tree = tempRoot() + "/lines";
    QDir().mkpath(tree + "/src/common");
    QDir().mkpath(QFileInfo(tree + "/" + file).absolutePath());
    writeTextFile(tree + "/src/common/Prelude.h", plantedPrelude());
    writeTextFile(tree + "/" + file, ("#include \"common/Prelude.h\"\n" + code).toUtf8());
    const auto [exit, output] = runSourceCheck(script, tree);
    EXPECT_FALSE(output.contains("cannot read")) << output.toStdString();
    QList<int> found;
    const QRegularExpression place("^" + QRegularExpression::escape(file) + ":(\\d+):",
                                   QRegularExpression::MultilineOption);
    for (auto match = place.globalMatch(output); match.hasNext();)
        found << match.next().captured(1).toInt() - 1;
    EXPECT_EQ(found, named) << output.toStdString();
    EXPECT_EQ(exit, named.isEmpty() ? 0 : 1) << output.toStdString();
}

} // namespace tmtest
