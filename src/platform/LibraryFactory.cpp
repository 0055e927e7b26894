/*
 * Turns a class name into an object made by a shared library. A fixed table gives the library's
 * base name, the folder setting gives its path, and the library's entry point makes the object.
 * The folder is state of the whole process, read at each creation, so it has to be set before the
 * call it is meant to affect.
 */
#include "platform/LibraryFactory.h"

#include "platform/ProcessState.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <map>

namespace tally {

namespace {

using CreateObject = void* (*)(const char*);

// Class name to library base name ("dealprobe" is the file "libdealprobe.so").
const std::map<QString, QString>& libraryOfClass() {
    static const std::map<QString, QString> libraries = {
        {QStringLiteral("Dealprobe.CalculateDeal"), QStringLiteral("dealprobe")},
        {QStringLiteral("Dealexport.genPBN"), QStringLiteral("dealexport")},
    };
    return libraries;
}

QString& folderSetting() {
    // Empty stands for the program's own folder, which is why clearing it is enough as a reset.
    static QString folder;
    return folder;
}

} // namespace

void LibraryFactory::setLibraryFolder(const QString& folder) {
    ProcessState::onReset([] { folderSetting().clear(); });
    folderSetting() = folder;
}

QString LibraryFactory::libraryFolder() {
    return folderSetting().isEmpty() ? QCoreApplication::applicationDirPath() : folderSetting();
}

void* LibraryFactory::createObject(const QString& className, QString* error) {
    // Returns a null void* so that each failing step can report and leave in one statement. On
    // success `error` keeps its old text, so only the returned pointer tells the outcome.
    const auto report = [error](const QString& text) -> void* {
        if (error)
            *error = text;
        return nullptr;
    };
    const auto entry = libraryOfClass().find(className);
    if (entry == libraryOfClass().end())
        return report(QStringLiteral("No library offers the class %1.").arg(className));

    const QString path =
        QDir(libraryFolder()).filePath(QStringLiteral("lib%1.so").arg(entry->second));
    // A loaded library stays loaded for the rest of the run: objects and code it handed out may
    // still be in use, and unloading buys nothing.
    QLibrary library(path);
    if (!library.load())
        return report(QStringLiteral("The library %1 for the class %2 cannot be loaded: %3")
                          .arg(path, className, library.errorString()));
    // The cast must match the entry point's real signature, as the compiler cannot check it.
    const auto create = reinterpret_cast<CreateObject>(library.resolve("tally_create_object"));
    if (!create)
        return report(QStringLiteral("The library %1 has no entry point for the class %2.")
                          .arg(path, className));
    // The UTF-8 name lives only until this statement ends.
    void* const object = create(className.toUtf8().constData());
    if (!object)
        return report(
            QStringLiteral("The library %1 does not offer the class %2.").arg(path, className));
    return object;
}

} // namespace tally
