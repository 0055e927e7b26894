/*
 * Changes what becomes of Qt's messages for as long as a guard object lives, and tells from the
 * environment and the arguments whether a platform was asked for. Each guard installs a plain
 * function as Qt's message handler and keeps the replaced one twice: in the object, to restore it,
 * and in a function static, because a handler is given no object to ask. As each class has a
 * single static, only one object of a class may live at a time, and nested guards must end in
 * reverse order.
 */
#include "shell/DisplayCheck.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tally {

namespace {

QtMessageHandler& previousHandler() {
    static QtMessageHandler previous = nullptr;
    return previous;
}

// A variable set to an empty string counts as not set, so "DISPLAY=" gives false.
bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

void sayNoDisplay() {
    std::fputs(DisplayCheck::kNoDisplayLine, stderr);
    std::fflush(stderr);
}

void passOn(QtMessageHandler previous, QtMsgType type, const QMessageLogContext& context,
            const QString& message) {
    if (previous)
        previous(type, context, message);
    else
        std::fputs(qPrintable(qFormatLogMessage(type, context, message) + u'\n'), stderr);
}

// Qt's warnings pass as they come; only its fatal failure to start the platform is replaced.
void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        sayNoDisplay();
        // Qt aborts the process once a handler returns from a fatal message, so the process has to
        // end here. _Exit runs no exit handlers or static destructors.
        std::_Exit(1);
    }
    passOn(previousHandler(), type, context, message);
}

QtMessageHandler& filteredHandler() {
    static QtMessageHandler previous = nullptr;
    return previous;
}

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    passOn(filteredHandler(), type, context, message);
}

} // namespace

const char* const DisplayCheck::kNoDisplayLine =
    "tmpro: no display to show the program's windows on (DISPLAY and WAYLAND_DISPLAY name none "
    "that can be reached); to run without one, start it with QT_QPA_PLATFORM=offscreen\n";

bool DisplayCheck::displayNamed(int argc, const char* const* argv) {
    if (named("QT_QPA_PLATFORM") || named("DISPLAY") || named("WAYLAND_DISPLAY"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

DisplayCheck::DisplayCheck() : m_previous(qInstallMessageHandler(handler)) {
    previousHandler() = m_previous;
}

DisplayCheck::~DisplayCheck() {
    qInstallMessageHandler(m_previous);
    previousHandler() = nullptr;
}

PlatformNoticeFilter::PlatformNoticeFilter() : m_previous(qInstallMessageHandler(filter)) {
    filteredHandler() = m_previous;
}

PlatformNoticeFilter::~PlatformNoticeFilter() {
    qInstallMessageHandler(m_previous);
    filteredHandler() = nullptr;
}

} // namespace tally
