/*
 * Translates Windows shell folder numbers into folders of a Unix-like system and describes those
 * numbers in words. The two jobs use separate tables: standardFolder knows the few numbers that
 * lead to a real path here, while locations() holds the Windows wording for many more, so a number
 * can have a description and still no path. Exists and path strip the create flag before the
 * lookup, whereas Description takes the number as given. The only state is the constant
 * description table, so the calls need no particular order.
 */
#include "common/SystemFolders.h"

#include "common/TextHelpers.h"
#include "platform/FileGate.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace tally {

namespace {

// Expects a number already freed of CreateFlag, since a combined number would match no case. An
// empty result means that the number has no counterpart here, and callers test for that before
// they touch the disk.
QString standardFolder(int id) {
    switch (id) {
    case CSystemFolders::Desktop:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case CSystemFolders::MyDocuments:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case CSystemFolders::LocalAppData:
        return UserDataRoot();
    case CSystemFolders::WindowsFolder:
        return QStringLiteral("/usr/bin");
    case CSystemFolders::ProgramFiles:
        return QStringLiteral("/usr/local");
    default:
        return {};
    }
}

struct Location {
    const char* text;
    const char* scope;
};

// Built on the first call and kept until the program ends, so the returned reference and the
// iterators into it stay valid. The scopes carry their own leading space because Description
// appends them directly.
const QHash<int, Location>& locations() {
    static const char* virt = " (virtual)";
    static const char* user = " (current user)";
    static const char* all = " (all users)";
    static const char* sys = " (system)";
    static const char* none = "";
    static const QHash<int, Location> table = {
        {0, {"Desktop", virt}},
        {1, {"Internet Explorer", virt}},
        {3, {"My Computer\\Control Panel", virt}},
        {4, {"My Computer\\Printers", virt}},
        {10, {"Recycle Bin", virt}},
        {12, {"My Documents", virt}},
        {17, {"My Computer", virt}},
        {18, {"Network Neighborhood", virt}},
        {61, {"Computers Near Me", virt}},
        {2, {"\\Start Menu\\Programs", user}},
        {5, {"\\My Documents", user}},
        {6, {"\\Favorites", user}},
        {7, {"\\Start Menu\\Programs\\Startup", user}},
        {8, {"\\Recent", user}},
        {9, {"\\SendTo", user}},
        {11, {"\\Start Menu", user}},
        {13, {"\\My Documents\\My Music", user}},
        {14, {"\\My Documents\\My Video", user}},
        {16, {"\\Desktop", user}},
        {19, {"\\NetHood", user}},
        {21, {"\\Templates", user}},
        {26, {"\\Application Data", user}},
        {27, {"\\PrintHood", user}},
        {28, {"\\Local Settings\\Application Data", user}},
        {29, {"Nonlocalized Startup group", user}},
        {32, {"\\Temporary Internet Files", user}},
        {33, {"\\Cookies", user}},
        {34, {"\\Local Settings\\History", user}},
        {39, {"\\My Documents\\My Pictures", user}},
        {40, {"\\{username}", user}},
        {48, {"\\Start Menu\\Programs\\Administrative Tools", user}},
        {59, {"\\Local Settings\\Application Data\\Microsoft\\CD Burning", user}},
        {22, {"\\Start Menu", all}},
        {23, {"\\Start Menu\\Programs", all}},
        {24, {"\\Start Menu\\Programs\\Startup", all}},
        {25, {"\\Desktop", all}},
        {30, {"Nonlocalized Startup group", all}},
        {31, {"\\Favorites", all}},
        {35, {"\\Application Data", all}},
        {45, {"\\Templates", all}},
        {46, {"\\Documents", all}},
        {47, {"\\Start Menu\\Programs\\Administrative Tools", all}},
        {53, {"\\Documents\\My Music", all}},
        {54, {"\\Documents\\My Pictures", all}},
        {55, {"\\Documents\\My Video", all}},
        {58, {"Links to OEM specific apps", all}},
        {20, {"C:\\Windows\\Fonts", sys}},
        {36, {"C:\\Windows", sys}},
        {37, {"C:\\Windows\\System", sys}},
        {38, {"C:\\Program Files", sys}},
        {43, {"C:\\Program Files\\Common", sys}},
        {56, {"C:\\Windows\\Resources", sys}},
        {57, {"C:\\Windows\\Resources\\{LCID}", sys}},
        {41, {"x86 system directory on RISC", none}},
        {42, {"x86 Program Files folder on RISC", none}},
        {44, {"x86 Program Files Common folder on RISC", none}},
        {49, {"Network and Dial-up Connections", none}},
    };
    return table;
}

} // namespace

// False both for a number without a counterpart and for a folder that is not on disk. A plain file
// of that name does not count, but a link to a folder does.
bool CSystemFolders::Exists(int id) const {
    const QString folder = standardFolder(id & ~CreateFlag);
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

// Gives the folder's name whether or not it exists, so a caller that needs it on disk asks for
// creation or checks with Exists. Empty only when standardFolder finds no name.
QString CSystemFolders::path(int id, bool /*defaultLocation*/, bool create) const {
    const QString folder = standardFolder(id & ~CreateFlag);
    if (folder.isEmpty())
        return {};
    // Either the argument or the flag inside the number is enough to request creation. An existing
    // folder is left alone.
    if ((create || (id & CreateFlag)) && !QFileInfo(folder).isDir())
        MakeFolderPath(folder, 0777, Links::Follow);
    return folder;
}

// A fixed name that standardFolder has no case for, so path cannot deliver it by number.
QString CSystemFolders::SysDir() const {
    return QStringLiteral("/usr/lib");
}

// Qt gives the temporary folder without a closing separator, so one is added and callers can
// append a file name directly.
QString CSystemFolders::TmpDir() const {
    return QDir::tempPath() + QLatin1Char('/');
}

QString CSystemFolders::WinDir() const {
    return standardFolder(WindowsFolder);
}

QString CSystemFolders::Description(int id) const {
    // The cast keeps the low 16 bits, so the bare flag is recognised whether it arrives as 32768
    // or as -32768. A flag combined with a folder is not: 32768 + 5 becomes -32763 and goes on to
    // the lookup.
    if (static_cast<int16_t>(id) == -32768)
        return QStringLiteral(
            "Combine with any other CSIDL to force the creation of the associated folder.");
    const auto it = locations().find(id);
    if (it == locations().end())
        return QStringLiteral("{unknown constant}");
    // For example, 5 gives "\My Documents (current user)", while 41 has an empty scope and gives
    // its text alone.
    return QString::fromLatin1(it->text) + QString::fromLatin1(it->scope);
}

QString CSystemFolders::TrimNull(const QString& text) {
    return TrimAtNull(text);
}

} // namespace tally
