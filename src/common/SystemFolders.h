#pragma once

#include <QString>

namespace tally {

// Special folders by their platform ids, mapped onto this system's folders:
// 0 desktop, 5 documents, 28 local application data ($XDG_DATA_HOME), 36 system programs,
// 38 installed programs. Other ids have no folder here.
class CSystemFolders {
public:
    static constexpr int Desktop = 0;
    static constexpr int MyDocuments = 5;
    static constexpr int LocalAppData = 28;
    static constexpr int WindowsFolder = 36;
    static constexpr int ProgramFiles = 38;
    static constexpr int CreateFlag = 0x8000;

    // The newer folder lookup is always there on this system.
    bool Enhanced() const { return true; }
    bool Exists(int id) const;
    // The folder's path, or the empty text for an id this system has no folder for. With
    // `create`, the folder is made when missing.
    QString path(int id, bool defaultLocation, bool create) const;
    QString SysDir() const;
    QString TmpDir() const; // ends with a separator
    QString WinDir() const;
    QString Description(int id) const;
    static QString TrimNull(const QString& text);
};

// Five named folders over CSystemFolders.
class SystemFoldersWrapper {
public:
    QString UserAppData() const {
        return m_folders.path(CSystemFolders::LocalAppData, true, false);
    }
    QString ProgramFiles() const {
        return m_folders.path(CSystemFolders::ProgramFiles, true, false);
    }
    QString Desktop() const { return m_folders.path(CSystemFolders::Desktop, true, false); }
    QString Windows() const { return m_folders.path(CSystemFolders::WindowsFolder, true, false); }
    QString MyDocuments() const { return m_folders.path(CSystemFolders::MyDocuments, true, false); }

private:
    CSystemFolders m_folders;
};

} // namespace tally
