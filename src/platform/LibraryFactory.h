#pragma once

// Components that the program creates by class name live in shared libraries beside the
// program. The factory maps each class name to its library, loads the library on first use and
// asks the library's entry point for a new object of the class. A library that is missing or
// cannot be loaded is reported, not fatal: the caller decides what the user sees.
//
// Entry point of such a library (C linkage, default visibility):
//     extern "C" void* tally_create_object(const char* className);
// which returns a new object of the class, as a pointer to the interface the caller expects,
// or nullptr for a class it does not offer.

#include <QString>
#include <memory>

namespace tally {

class LibraryFactory {
public:
    // A new object of the class, owned by the caller; nullptr with the reason in `error` when the
    // class is unknown, its library is missing or cannot be loaded, or it offers no such class.
    static void* createObject(const QString& className, QString* error = nullptr);

    // The folder the libraries are loaded from: the program's folder unless set (tests set
    // another one). An empty text puts the program's folder back.
    static void setLibraryFolder(const QString& folder);
    static QString libraryFolder();
};

// The object as the interface the library's entry point returns for that class name.
template <typename Interface>
std::unique_ptr<Interface> CreateLibraryObject(const QString& className, QString* error = nullptr) {
    return std::unique_ptr<Interface>(
        static_cast<Interface*>(LibraryFactory::createObject(className, error)));
}

} // namespace tally
