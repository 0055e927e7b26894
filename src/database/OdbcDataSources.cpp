/*
 * Registers, lists and removes ODBC data sources. The helpers that build a data source for a
 * server or a session database put its settings into one attribute text, which CreateDSN splits,
 * checks and writes to odbc.ini through the installer. The installer's process-wide mode decides
 * whether the user's or the computer's configuration is meant: creation takes it from the request
 * code in m_dsnType, deletion names it outright. Removal and replacement first look for the mark
 * that creation wrote. The list of names comes from the driver manager instead, and the remembered
 * copy changes only when GetDSNs runs.
 */
#include "database/OdbcDataSources.h"

#include "common/FileHelpers.h"
#include "platform/Error.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <QByteArray>
#include <utility>
#include <vector>

namespace tally {

namespace {

const QString kSource = QStringLiteral("DSNManager");
const QChar kCr(13);
// Added to messages for the user, so that a data source error is not taken for a problem with the
// session itself.
const QString kOnlyPrinting = QStringLiteral(
    "Deze fout heeft alleen gevolgen voor het afdrukken en exporteren van gegevens.");
constexpr char kOdbcIni[] = "odbc.ini";
constexpr int kNameBufferLength = 1024;

// The installer works on the user's or the computer's configuration by a process-wide mode:
// set for one request, and back to both afterwards.
class ConfigModeScope {
public:
    explicit ConfigModeScope(bool system) {
        SQLSetConfigMode(system ? ODBC_SYSTEM_DSN : ODBC_USER_DSN);
    }
    // The end of a scope sets the mode to both, not to what it was before. Scopes must therefore
    // not nest: an inner one would leave the rest of the outer one working on both configurations.
    ~ConfigModeScope() { SQLSetConfigMode(ODBC_BOTH_DSN); }
    ConfigModeScope(const ConfigModeScope&) = delete;
    ConfigModeScope& operator=(const ConfigModeScope&) = delete;
};

// Owns one ODBC environment handle. The constructor does not throw: when allocation or the choice
// of ODBC 3 behaviour fails, handle() is SQL_NULL_HENV, and the user of the class has to test for
// that. Copying is barred because two owners would free the same handle.
class Environment {
public:
    Environment() {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_handle)))
            m_handle = SQL_NULL_HENV;
        else if (!SQL_SUCCEEDED(SQLSetEnvAttr(m_handle, SQL_ATTR_ODBC_VERSION,
                                              reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
            free();
    }
    ~Environment() { free(); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    SQLHENV handle() const { return m_handle; }

private:
    void free() {
        if (m_handle != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, m_handle);
        // The constructor may already have called free(); the reset keeps the destructor from
        // freeing the handle a second time.
        m_handle = SQL_NULL_HENV;
    }
    SQLHENV m_handle = SQL_NULL_HENV;
};

TmError cannotReadList() {
    return TmError(ErrorNumber::CannotReadDataSources,
                   QStringLiteral("Niet mogelijk de DSN's te lezen uit de ODBC configuratie.") +
                       kCr +
                       QStringLiteral("Uw windows account heeft mogelijk te weinig rechten.") +
                       kCr + kOnlyPrinting,
                   kSource);
}

TmError cannotCreate(const QString& name, const QString& reason) {
    return TmError(ErrorNumber::CannotCreateDataSource,
                   QStringLiteral("De DSN met naam ") + name +
                       QStringLiteral(" kan niet worden aangemaakt. ") + kCr + reason,
                   kSource);
}

// Reads one entry from the configuration that the current mode selects, so the caller must hold a
// ConfigModeScope. A missing section or key gives the empty text, which cannot equal the creation
// mark.
QString profileValue(const QString& section, const QString& key) {
    char buffer[kNameBufferLength] = {};
    SQLGetPrivateProfileString(section.toUtf8().constData(), key.toUtf8().constData(), "", buffer,
                               sizeof buffer, kOdbcIni);
    return QString::fromUtf8(buffer);
}

// The data sources of one configuration (user or computer), by section name.
bool dataSourceListed(const QString& name, bool system) {
    ConfigModeScope mode(system);
    std::vector<char> buffer(64 * 1024);
    // Without a section name the installer returns the section names themselves, one after
    // another, each ended by a 0 character.
    const int length = SQLGetPrivateProfileString(nullptr, nullptr, "", buffer.data(),
                                                  int(buffer.size()), kOdbcIni);
    for (int start = 0; start < length;) {
        const QString section = QString::fromUtf8(buffer.data() + start);
        if (section.compare(name, Qt::CaseInsensitive) == 0)
            return true;
        // Steps over the name and its 0: with the names "AB" and "TCSDSN", start goes from 0 to 3.
        start += int(qstrlen(buffer.data() + start)) + 1;
    }
    return false;
}

bool createdByThisProgram(const QString& name, bool system) {
    ConfigModeScope mode(system);
    return profileValue(name, kCreatedByKey) == kCreatedByValue;
}

bool driverInstalled(const QString& driver) {
    std::vector<char> buffer(32 * 1024); // the length travels as a 16-bit number
    WORD length = 0;
    if (!SQLGetInstalledDrivers(buffer.data(), WORD(buffer.size()), &length))
        return false;
    // The list of drivers ends at an empty entry or at the reported length, whichever comes first.
    for (const char* entry = buffer.data(); *entry && entry < buffer.data() + length;
         entry += qstrlen(entry) + 1) {
        if (driver.compare(QString::fromUtf8(entry), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// False covers three cases alike: no such data source in this configuration, one without this
// program's mark, and a removal the installer refused.
bool removeDataSource(const QString& name, bool system) {
    if (!dataSourceListed(name, system) || !createdByThisProgram(name, system))
        return false;
    // Set only now, because both checks above open and close a mode scope of their own and leave
    // the mode at both.
    ConfigModeScope mode(system);
    return SQLRemoveDSNFromIni(name.toUtf8().constData()) != 0;
}

// "KEY=value" entries, each ended by the character 0.
std::vector<std::pair<QString, QString>> parseAttributes(const QString& attributes) {
    std::vector<std::pair<QString, QString>> entries;
    // Skipping empty parts drops the one that follows the last 0 character.
    for (const QString& entry : attributes.split(QChar(0), Qt::SkipEmptyParts)) {
        // The first equals sign divides the entry, so a value may hold more of them: "Server=a=b"
        // gives the key "Server" and the value "a=b". The key loses the spaces around it, the
        // value keeps its own.
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals > 0)
            entries.emplace_back(entry.left(equals).trimmed(), entry.mid(equals + 1));
        else
            entries.emplace_back(entry.trimmed(), QString());
    }
    return entries;
}

QString accessAttributes(const QString& name, const QString& path) {
    return QStringLiteral("DSN=") + name + QChar(0) + QStringLiteral("Database=") + path + QChar(0);
}

} // namespace

DsnManager::DsnManager() {
    GetDSNs();
    m_dsnType = DsnRequest::AddUserDsn;
}

// Lists user and system data sources together. The fresh environment makes the first
// SQL_FETCH_NEXT start at the beginning of the list.
QStringList DsnManager::GetDSNs() {
    Environment environment;
    if (environment.handle() == SQL_NULL_HENV)
        throw cannotReadList();
    QStringList names;
    SQLCHAR name[kNameBufferLength];
    SQLCHAR description[kNameBufferLength];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    for (;;) {
        const SQLRETURN result =
            SQLDataSources(environment.handle(), SQL_FETCH_NEXT, name, kNameBufferLength,
                           &nameLength, description, kNameBufferLength, &descriptionLength);
        if (result == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(result))
            throw cannotReadList();
        names.append(QString::fromUtf8(reinterpret_cast<const char*>(name)));
    }
    // Stored only once the whole list has been read; when an error is thrown on the way, the
    // earlier list stays in place.
    m_names = names;
    return names;
}

// All checks come before the first write, so a refusal changes nothing in the configuration. The
// two remove codes that DSNType() may hold are refused here as well.
bool DsnManager::CreateDSN(const QString& Driver, const QString& Attributes) {
    const bool system = m_dsnType == DsnRequest::AddSystemDsn;
    if (!system && m_dsnType != DsnRequest::AddUserDsn)
        return false;
    QString name;
    const auto entries = parseAttributes(Attributes);
    for (const auto& [key, value] : entries) {
        // A line break would write entries of its own into the configuration file.
        if (key.contains(QLatin1Char('\n')) || key.contains(QLatin1Char('\r')) ||
            value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
            return false;
        // When the attributes name the data source more than once, the last name counts.
        if (key.compare(QStringLiteral("DSN"), Qt::CaseInsensitive) == 0)
            name = value;
    }
    // The name becomes a section header in brackets, which a closing bracket inside it would end
    // too early.
    if (name.isEmpty() || name.contains(QLatin1Char(']')) || !driverInstalled(Driver))
        return false;
    // A name already taken is acceptable when the mark shows that this program made that data
    // source; it is then written anew.
    if (dataSourceListed(name, system) && !createdByThisProgram(name, system))
        return false;

    // Has to follow the checks above, whose own scopes would otherwise switch the mode back to
    // both before the writing starts.
    ConfigModeScope mode(system);
    const QByteArray section = name.toUtf8();
    if (!SQLWriteDSNToIni(section.constData(), Driver.toUtf8().constData()))
        return false;
    // Without this mark, later calls would take the data source for a foreign one and neither
    // replace nor remove it.
    bool written =
        SQLWritePrivateProfileString(section.constData(), kCreatedByKey.toUtf8().constData(),
                                     kCreatedByValue.toUtf8().constData(), kOdbcIni);
    for (const auto& [key, value] : entries) {
        // The name is already the section header, so it is not written again as an entry. After
        // the first failed write, the remaining entries are skipped.
        if (key.compare(QStringLiteral("DSN"), Qt::CaseInsensitive) != 0)
            written = written &&
                      SQLWritePrivateProfileString(section.constData(), key.toUtf8().constData(),
                                                   value.toUtf8().constData(), kOdbcIni);
    }
    // A data source with part of its entries missing is not left behind. The mode scope is still
    // in force, so the removal works on the configuration just written.
    if (!written)
        SQLRemoveDSNFromIni(section.constData());
    return written;
}

bool DsnManager::CreateSQLServerDSN(const QString& DSNName, const QString& ServerName,
                                    const QString& Database) {
    return CreateDSN(QStringLiteral("SQL Server"),
                     QStringLiteral("DSN=") + DSNName + QChar(0) + QStringLiteral("Server=") +
                         ServerName + QChar(0) + QStringLiteral("Database=") + Database + QChar(0));
}

bool DsnManager::CreateAccessDSNWithCheckOfDataBaseFile(const QString& sDSNName,
                                                        const QString& sDataBaseFullPath) {
    if (!DoesFileExist(sDataBaseFullPath))
        throw cannotCreate(sDSNName, QStringLiteral("Het database bestand ") + sDataBaseFullPath +
                                         QStringLiteral(" werd niet gevonden."));
    return CreateAccessDSNForNotYetExistingDataBaseFile(sDSNName, sDataBaseFullPath);
}

// Deletion covers both configurations, while CreateDSN writes to the one that m_dsnType selects.
// An older data source of this program in the other configuration therefore does not stay behind
// under the same name.
bool DsnManager::CreateAccessDSNForNotYetExistingDataBaseFile(const QString& sDSNName,
                                                              const QString& sDataBaseFullPath) {
    try {
        DeleteAccessDSN(sDSNName);
    } catch (const TmError&) {
        // Whatever is left is replaced or refused below.
    }
    try {
        return CreateDSN(kSessionDatabaseDriver, accessAttributes(sDSNName, sDataBaseFullPath));
    } catch (const TmError&) {
        throw cannotCreate(sDSNName, QStringLiteral("U heeft waarschijnlijk te weinig rechten.") +
                                         kCr + kOnlyPrinting);
    }
}

// Both removals run before their results are combined; calling them inside the || would skip the
// user data source whenever a system one was removed.
bool DsnManager::DeleteAccessDSN(const QString& sDSNName) {
    const bool system = DeleteAccessSystemDSN(sDSNName);
    const bool user = DeleteAccessUserDSN(sDSNName);
    return system || user;
}

bool DsnManager::DeleteAccessSystemDSN(const QString& sDSNName) {
    return removeDataSource(sDSNName, true);
}

bool DsnManager::DeleteAccessUserDSN(const QString& sDSNName) {
    return removeDataSource(sDSNName, false);
}

// Looks at the remembered names, which creating or deleting does not update: call GetDSNs first to
// see such a change. The match is on the beginning, so "TCS" is found when "TCSDSN" is listed.
bool DsnManager::DSNExists(const QString& sName) const {
    for (const QString& name : m_names) {
        if (name.startsWith(sName, Qt::CaseSensitive))
            return true;
    }
    return false;
}

} // namespace tally
