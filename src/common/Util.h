#pragma once

#include "common/FileSystemObject.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace tally {

// A key-item dictionary that keeps its keys in the order they were added; keys compare
// exactly, letter case included.
class Dictionary {
public:
    // Raises TmError (457) when the key is already there.
    void Add(const QString& key, const QVariant& item);
    bool Exists(const QString& key) const { return m_items.contains(key); }
    QVariant Item(const QString& key) const { return m_items.value(key); }
    const QStringList& Keys() const { return m_keys; }
    int Count() const { return static_cast<int>(m_keys.size()); }

private:
    QStringList m_keys;
    QHash<QString, QVariant> m_items;
};

// General operations on text, paths, files, folders and dictionaries. The Try members trap
// their failures and keep the description in FolderErrorMessage or FileErrorMessage; the
// others raise TmError.
class Util {
public:
    QString GetDesktopFilePath() const;
    // The text before the last "." anywhere in it; the whole text without one.
    QString RemoveExtension(const QString& fileName) const;
    // The number at the start of the value's text, rounded half to even to 32 bits; 0 for a
    // null value. Beyond the 32-bit range raises the overflow error.
    int32_t Valall(const QVariant& value) const;
    QString ValAllToString(const QVariant& value) const;
    // A key of a postcode (its first four and last two characters) and the house number of
    // the address (its last run of digits): "1234 AB", "Dorpsstraat 12a" gives "1234AB12".
    QString UniekPC(const QString& postcode, const QString& address) const;
    bool StartsWith(const QString& text, const QString& start, bool ignoreCase = false) const;
    bool EndsWith(const QString& text, const QString& end, bool ignoreCase = false) const;
    bool Contains(const QString& text, const QString& part, bool ignoreCase = false) const;
    // True when the collection holds an object (a QObject) under the key; keys of a collection
    // compare without regard to letter case.
    bool Exists(const QVariantHash& collection, const QString& key) const;
    QString BuildPath(const QString& folder, const QString& fileName) const;
    QString BuildMultiElementPath(const QStringList& elements) const;
    // Locale-aware 16-bit conversion (halves to even); the default when it fails.
    int16_t ParseStringToInteger(const QString& text, int16_t defaultValue) const;
    bool ContainsPathInfo(const QString& fileName) const;
    QString GetFilename(const QString& path) const;
    QString GetParentFolderName(const QString& path) const;
    // Every apostrophe doubled.
    QString GetSafeSearchString(const QString& text) const;
    // Locale-aware date conversion; 1 January 1900 when the text is not a date.
    QDateTime SafeCDate(const QString& text) const;
    bool FileExists(const QString& path) const;

    bool TryDeleteFolder(const QString& path);
    bool TryDeleteFile(const QString& path);
    bool TryCreateFolder(const QString& path);
    // Never replaces an existing destination unless asked to. A failure is kept in both
    // FolderErrorMessage and FileErrorMessage.
    bool TryCopyFile(const QString& source, const QString& destination, bool overwrite = false);

    const QString& FolderErrorMessage() const { return m_folderErrorMessage; }
    void setFolderErrorMessage(const QString& text) { m_folderErrorMessage = text; }
    const QString& FileErrorMessage() const { return m_fileErrorMessage; }
    void setFileErrorMessage(const QString& text) { m_fileErrorMessage = text; }

    // The keys of `left` missing from `right`, in left's order with left's items.
    Dictionary SubtractDictionaries(const Dictionary& left, const Dictionary& right) const;
    // The dictionary's keys joined by the separator.
    QString GetParameterString(const Dictionary& dictionary, const QString& separator) const;
    // Copies the file into the folder under a name no file there has ("a(1).pdf", ...).
    bool AllwaysAdd(const QString& file, const QString& folder);
    // The name, or the first of "name(1).ext", "name(2).ext", ... that is not a key.
    QString GetNumberedFileName(const Dictionary& names, const QString& fileName) const;
    // The names of the folder's files ending in the extension (letter case ignored; empty
    // takes every file), each with the item true.
    Dictionary GetFileNamesInFolder(const QString& folder, const QString& extension = {}) const;
    // Whether some character occurs twice; the first such character goes to `duplicate`. Not
    // case-sensitive, the caller's text becomes upper case first.
    bool HasDuplicates(QString& text, QChar* duplicate = nullptr, bool caseSensitive = false) const;
    // Replaces each of < > : " / \ | ? * by the replacement.
    QString RemoveInvalidFilenameCharacters(const QString& proposedFileName,
                                            const QString& replacement = QStringLiteral("_")) const;

    const FileSystemObject& FSO() const { return m_fso; }

private:
    // Runs the operation; a failure's description goes to each message, and the result is false.
    static bool attempt(const std::function<void()>& operation,
                        std::initializer_list<QString*> messages);

    FileSystemObject m_fso;
    QString m_folderErrorMessage;
    QString m_fileErrorMessage;
};

} // namespace tally
