// The check that every wait on the window's thread goes through the platform's WindowWait.

#include "support/SourceCheck.h"
#include "support/TestHarness.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// The check finds a raw wait outside the platform folder, and anything of Qt's print support
// outside the print system's module (a printer asks the print server as it is made), names the
// file and line, and leaves the platform folder's waits, the module, comments, strings and the
// waits through WindowWait alone.
TEST(WindowWaitCheck, FindsRawWaitsOutsideThePlatformFolder) {
    const QString tree = tmtest::tempRoot() + "/tree";
    QDir().mkpath(tree + "/src/platform");
    QDir().mkpath(tree + "/src/link");
    const QByteArray allowed =
        "// QCoreApplication::processEvents() in a comment\n"
        "names = PrintSystem::current().printerNames(asker); // not QPrinterInfo\n"
        "WindowWait::yieldOnce(WaitKind::ReadPass);\n"
        "WindowWait::timedWait(WaitKind::StationSearch, ms);\n"
        "auto text = \"msleep(5)\";\n"
        "void askForTerminal();\n";
    tmtest::writeTextFile(tree + "/src/platform/Wait.cpp",
                          "QCoreApplication::processEvents();\nQThread::msleep(5);\n");
    tmtest::writeTextFile(tree + "/src/platform/PrintSystem.cpp",
                          "#include <QPrinterInfo>\nQPrinterInfo::defaultPrinter();\n");
    tmtest::writeTextFile(tree + "/src/platform/PrintTarget.cpp",
                          "#include <QPrinter>\nQPrinter printer(QPrinter::HighResolution);\n");
    tmtest::writeTextFile(tree + "/src/link/Clean.cpp", allowed);
    const auto run = [&] { return tmtest::runSourceCheck("check-window-waits", tree); };
    EXPECT_EQ(run().first, 0) << run().second.toStdString();

    const char* const raw[] = {"    QCoreApplication::processEvents();",
                               "qApp->processEvents(QEventLoop::ExcludeUserInputEvents);",
                               "QEventLoop loop;",
                               "process.waitForFinished(1000);",
                               "socket->waitForConnected(1000);",
                               "port.waitForBytes(1, deadline);",
                               "QThread::msleep(10);",
                               "QThread::sleep(1);",
                               "usleep(1000);",
                               "std::this_thread::sleep_for(1ms);",
                               "#include <QPrinterInfo>",
                               "const QPrinterInfo info = QPrinterInfo::printerInfo(name);",
                               "QPrinter printer(QPrinterInfo::defaultPrinter());",
                               "auto pdf = std::make_unique<QPrinter>(QPrinter::HighResolution);",
                               "#include <QtPrintSupport/QPrintPreviewWidget>",
                               "QPrintDialog dialog(&printer, this);",
                               "QPageSetupDialog setup(this);"};
    for (const char* line : raw) {
        SCOPED_TRACE(line);
        tmtest::writeTextFile(tree + "/src/link/Raw.cpp", allowed + line + "\n");
        const auto [code, output] = run();
        EXPECT_NE(code, 0);
        EXPECT_TRUE(output.contains("src/link/Raw.cpp:7:")) << output.toStdString();
        EXPECT_FALSE(output.contains("Clean.cpp")) << output.toStdString();
        EXPECT_FALSE(output.contains("Wait.cpp")) << output.toStdString();
        EXPECT_FALSE(output.contains("PrintSystem.cpp")) << output.toStdString();
        EXPECT_FALSE(output.contains("PrintTarget.cpp")) << output.toStdString();
    }

    // The print system is asked only by its module, not by the rest of the platform folder.
    tmtest::writeTextFile(tree + "/src/link/Raw.cpp", allowed);
    tmtest::writeTextFile(tree + "/src/platform/PdfFileOffer.cpp",
                          "void f() {\n    QPrinter pdf;\n");
    const auto [code, output] = run();
    EXPECT_NE(code, 0);
    EXPECT_TRUE(output.contains("src/platform/PdfFileOffer.cpp:2:")) << output.toStdString();
    EXPECT_FALSE(output.contains("PrintSystem.cpp")) << output.toStdString();
}

} // namespace
