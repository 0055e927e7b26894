#pragma once

// ODBC data sources for the report engine: registered in and removed from the user's (or the
// computer's) ODBC configuration through the unixODBC installer, listed through the driver
// manager. While the print dialog is open, the data source "TCSDSN" points at the open session
// database through the SQLite ODBC driver.
//
// A data source is only ever removed or replaced when this program created it: the ones it
// writes carry a `CreatedBy` entry, and others of the same name are left alone.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace tally {

// The data source the print and export dialog creates for the open session database.
inline const QString kReportDataSourceName = QStringLiteral("TCSDSN");
// The ODBC driver of session databases on this platform (the SQLite ODBC driver).
inline const QString kSessionDatabaseDriver = QStringLiteral("SQLite3");
// The mark of a data source this program created.
inline const QString kCreatedByKey = QStringLiteral("CreatedBy");
inline const QString kCreatedByValue = QStringLiteral("Tallymaker Control Software");

// The installer's request codes.
namespace DsnRequest {
constexpr int16_t AddUserDsn = 1;
constexpr int16_t RemoveUserDsn = 3;
constexpr int16_t AddSystemDsn = 4;
constexpr int16_t RemoveSystemDsn = 6;
} // namespace DsnRequest

class DsnManager {
public:
    // Reads the list of data sources (error 1013 when the driver manager cannot give it) and
    // adds user data sources from then on.
    DsnManager();

    // A data source for a database server; false when the installer refuses it (for example
    // when the "SQL Server" driver is not installed).
    bool CreateSQLServerDSN(const QString& DSNName, const QString& ServerName,
                            const QString& Database);
    // As the next member, but first checks that the database file exists (error 1014 naming
    // the data source and the path when it does not).
    bool CreateAccessDSNWithCheckOfDataBaseFile(const QString& sDSNName,
                                                const QString& sDataBaseFullPath);
    // Replaces a data source of that name that this program made by one for the session
    // database at the path, which need not exist yet. True when it was created.
    bool CreateAccessDSNForNotYetExistingDataBaseFile(const QString& sDSNName,
                                                      const QString& sDataBaseFullPath);
    // Registers a data source of the request code DSNType() for the driver; `Attributes` is
    // "KEY=value" entries each ended by the character 0, "DSN=<name>" among them. True when
    // the installer wrote it; false when it refused, when the name is taken by a data source
    // this program did not create, or when a value holds a line break.
    bool CreateDSN(const QString& Driver, const QString& Attributes);
    // Reads the list anew, in the driver manager's order (error 1013 when it cannot).
    QStringList GetDSNs();
    // Removes the system, then the user data source of that name; true when either went.
    bool DeleteAccessDSN(const QString& sDSNName);
    bool DeleteAccessSystemDSN(const QString& sDSNName);
    bool DeleteAccessUserDSN(const QString& sDSNName);
    // True when a name of the list read last begins with `sName` (letter case counts).
    bool DSNExists(const QString& sName) const;

    int16_t DSNType() const { return m_dsnType; }
    void setDSNType(int16_t iDSNType) { m_dsnType = iDSNType; }

private:
    int16_t m_dsnType = DsnRequest::AddUserDsn;
    QStringList m_names;
};

} // namespace tally
