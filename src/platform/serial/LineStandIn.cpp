/*
 * Represents an on/off line as the presence of a file whose name comes from the device number, so
 * the side that sets it and the side that reads it meet without sharing anything else. Only the
 * file's existence and kind are tested, never its content.
 */
#include "platform/serial/LineStandIn.h"

#include "platform/FileGate.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tally::LineStandIn {

QString dataSetReadyFile(dev_t device) {
    const QString folder = PrivateRunFolder().path;
    if (folder.isEmpty())
        return {};
    return QStringLiteral("%1/tm-dsr-%2-%3").arg(folder).arg(major(device)).arg(minor(device));
}

bool dataSetReady(dev_t device) {
    const QString path = dataSetReadyFile(device);
    struct stat info {};
    // lstat looks at the name itself, so a link is seen as a link and reads as off.
    return !path.isEmpty() && ::lstat(path.toLocal8Bit().constData(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

bool setDataSetReady(dev_t device, bool on, QString* error) {
    const QString path = dataSetReadyFile(device);
    const auto failed = [&](const char* what, const QString& reason) {
        if (error)
            *error = QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(what), path, reason);
        return false;
    };
    if (path.isEmpty())
        return failed("no runtime folder for", QString::fromLocal8Bit(std::strerror(ENOENT)));
    if (!on) {
        // A file that is already gone counts as removed, so switching off twice succeeds.
        if (const auto failure = RemoveFile(path); failure && failure->systemError != ENOENT)
            return failed("cannot remove", failure->reason());
        return true;
    }
    // The name is the program's: a link put there is not gone through.
    if (const auto failure = CreateFileIfMissing(path, Links::Refuse))
        return failed("cannot create", failure->reason());
    return true;
}

} // namespace tally::LineStandIn
