/*
 * Runs the data source manager against a real ODBC installer whose configuration files lie in test
 * folders. The environment is redirected before the tests start, and the fixture then rewrites the
 * computer's files and drops cached settings ahead of each test. The tests create, list, replace
 * and remove data sources, and check the outcome in the manager's answers, in the text of the user
 * and system files, and by connecting through the driver manager.
 */
#include "database/OdbcDataSources.h"

#include "fixtures/SessionBuilder.h"
#include "support/ErrorNumber.h"
#include "support/TestHarness.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <optional>

using namespace tally;

namespace {

// unixODBC reads ODBCSYSINI once a process, so the computer's configuration moves into a
// folder of this test program before anything asks for it.
QString systemConfigFolder() {
    // A function-local static, so the folder is made on the first call and lasts until the program
    // ends, whichever initializer asks first.
    static const QTemporaryDir folder;
    return folder.path();
}
// Initialized before main runs the tests; moving this into SetUp could come too late, since the
// variable is read once.
const bool systemConfigMoved = [] {
    qputenv("ODBCSYSINI", systemConfigFolder().toLocal8Bit());
    return true;
}();

// The user's ODBC configuration is the harness's ODBCINI file; the computer's holds the SQLite
// driver as the system registers it, and no data source.
class OdbcDataSources : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(systemConfigMoved);
        // Stops the test if something has pointed the variable elsewhere, before any system
        // configuration is written.
        ASSERT_EQ(qEnvironmentVariable("ODBCSYSINI"), systemConfigFolder());
        tmtest::writeTextFile(systemConfigFolder() + "/odbcinst.ini",
                              "[SQLite3]\n"
                              "Description=SQLite3 ODBC Driver\n"
                              "Driver=libsqlite3odbc.so\n"
                              "Setup=libsqlite3odbc.so\n");
        m_systemIni = systemConfigFolder() + "/odbc.ini";
        // Emptied for every test, so system data sources left by an earlier one do not count.
        tmtest::writeTextFile(m_systemIni, "");
        m_userIni = qEnvironmentVariable("ODBCINI");
        // unixODBC keeps what it read of "odbc.ini" for a while, whichever file that was; any
        // write through the installer forgets it.
        SQLSetConfigMode(ODBC_USER_DSN);
        // A null key deletes the whole section; there is none called Forget, so the write changes
        // no setting.
        SQLWritePrivateProfileString("Forget", nullptr, nullptr, "odbc.ini");
        // The mode holds for the whole process, so it goes back to covering both files after a
        // write aimed at one of them.
        SQLSetConfigMode(ODBC_BOTH_DSN);
    }

    // Another program's data source of that name.
    static void writeForeignDataSource(const char* name, bool system) {
        // The mode picks the file that the next two writes go to.
        SQLSetConfigMode(system ? ODBC_SYSTEM_DSN : ODBC_USER_DSN);
        ASSERT_TRUE(SQLWriteDSNToIni(name, "SQLite3"));
        ASSERT_TRUE(
            SQLWritePrivateProfileString(name, "Database", "/elsewhere/theirs.db", "odbc.ini"));
        SQLSetConfigMode(ODBC_BOTH_DSN);
    }

    QString m_userIni;
    QString m_systemIni;
};

// Connects through the driver manager and counts the rows of a table.
std::optional<long> countRowsThrough(const QString& dataSource, const char* table) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::optional<long> count;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version has to be set before a connection handle can be allocated from this
    // environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const QByteArray connect = ("DSN=" + dataSource + ";").toUtf8();
    // No prompt is allowed: an incomplete data source must fail here instead of opening a dialog
    // that waits for a user.
    if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect.constData(), SQL_NTS,
                                       nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        const QByteArray sql = QByteArray("SELECT COUNT(*) FROM \"") + table + "\"";
        SQLINTEGER value = 0;
        SQLLEN indicator = 0;
        // The calls depend on one another, so the chain stops at the first failure and leaves
        // count empty.
        if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.constData(), SQL_NTS)) &&
            SQL_SUCCEEDED(SQLFetch(stmt)) &&
            SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &indicator)))
            count = value;
        // Handles are released from the inside out: statement, connection, then environment.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return count;
}

} // namespace

TEST_F(OdbcDataSources, TheReportDataSourceIsAddedListedAndRemoved) {
    const QString session = tmtest::SessionBuilder().mitchell(3).mitchell(4).build();
    DsnManager manager;
    EXPECT_TRUE(manager.GetDSNs().isEmpty());
    EXPECT_EQ(manager.DSNType(), DsnRequest::AddUserDsn);

    EXPECT_TRUE(manager.CreateAccessDSNWithCheckOfDataBaseFile(kReportDataSourceName, session));
    EXPECT_EQ(manager.GetDSNs(), QStringList{"TCSDSN"});
    // A leading part of a stored name is enough, so TCS finds TCSDSN; letter case counts, and the
    // longer TCSDSN2 is not found.
    EXPECT_TRUE(manager.DSNExists("TCS"));
    EXPECT_FALSE(manager.DSNExists("tcs"));
    EXPECT_FALSE(manager.DSNExists("TCSDSN2"));
    const QString ini = tmtest::readTextFile(m_userIni);
    EXPECT_TRUE(ini.contains("Driver=SQLite3")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("Database=" + session)) << ini.toStdString();
    // The session was built with two sections; the file that replaces it has one, so the count
    // tells which database the data source leads to.
    EXPECT_EQ(countRowsThrough("TCSDSN", "Section"), 2);

    // Created again for another file: the old one is replaced.
    const QString other = tmtest::SessionBuilder().mitchell(3).build(tmtest::tempRoot() + "/b.tsd");
    EXPECT_TRUE(manager.CreateAccessDSNForNotYetExistingDataBaseFile("TCSDSN", other));
    EXPECT_EQ(manager.GetDSNs(), QStringList{"TCSDSN"});
    EXPECT_EQ(countRowsThrough("TCSDSN", "Section"), 1);

    // Removed from the user's configuration only: the system removal finds nothing.
    EXPECT_FALSE(manager.DeleteAccessSystemDSN("TCSDSN"));
    EXPECT_TRUE(manager.DeleteAccessDSN("TCSDSN"));
    EXPECT_TRUE(manager.GetDSNs().isEmpty());
    EXPECT_FALSE(manager.DSNExists("TCS"));
    // A second removal finds nothing left and reports false instead of raising an error.
    EXPECT_FALSE(manager.DeleteAccessDSN("TCSDSN"));
}

TEST_F(OdbcDataSources, SystemDataSourcesFollowTheRequestCode) {
    DsnManager manager;
    manager.setDSNType(DsnRequest::AddSystemDsn);
    // This way of creating does not look for the database file, so a path that does not exist is
    // accepted.
    EXPECT_TRUE(manager.CreateAccessDSNForNotYetExistingDataBaseFile("TCSDSN", "/not/yet.tsd"));
    EXPECT_TRUE(tmtest::readTextFile(m_systemIni).contains("Database=/not/yet.tsd"));
    EXPECT_FALSE(tmtest::readTextFile(m_userIni).contains("TCSDSN"));
    manager.setDSNType(DsnRequest::AddUserDsn);
    EXPECT_TRUE(manager.CreateAccessDSNForNotYetExistingDataBaseFile("TCSDSN", "/not/yet.tsd"));
    // The creation of the user data source removed the system one first.
    EXPECT_EQ(manager.GetDSNs(), QStringList{"TCSDSN"});
    EXPECT_FALSE(tmtest::readTextFile(m_systemIni).contains("TCSDSN"));

    manager.setDSNType(DsnRequest::AddSystemDsn);
    // The attributes form one string in which a null character ends each key=value pair.
    EXPECT_TRUE(manager.CreateDSN("SQLite3",
                                  QString("DSN=Other") + QChar(0) + "Database=/x.tsd" + QChar(0)));
    // Other went to the system file because the request code was AddSystemDsn at its creation; the
    // user removal therefore misses it.
    EXPECT_TRUE(manager.DeleteAccessSystemDSN("Other"));
    EXPECT_FALSE(manager.DeleteAccessUserDSN("Other"));
    EXPECT_TRUE(manager.DeleteAccessUserDSN("TCSDSN"));
}

TEST_F(OdbcDataSources, AnotherProgramsDataSourceIsNeverRemovedOrReplaced) {
    // The name is taken in both files, so neither the user nor the system removal may succeed.
    writeForeignDataSource("TCSDSN", false);
    writeForeignDataSource("TCSDSN", true);
    DsnManager manager;
    EXPECT_FALSE(manager.DeleteAccessDSN("TCSDSN"));
    // Creating normally replaces a data source of the same name; here it has to give up and leave
    // both files as they were.
    EXPECT_FALSE(manager.CreateAccessDSNForNotYetExistingDataBaseFile("TCSDSN", "/ours.tsd"));
    EXPECT_TRUE(tmtest::readTextFile(m_userIni).contains("Database=/elsewhere/theirs.db"));
    EXPECT_TRUE(tmtest::readTextFile(m_systemIni).contains("Database=/elsewhere/theirs.db"));
    EXPECT_FALSE(tmtest::readTextFile(m_userIni).contains("/ours.tsd"));
}

TEST_F(OdbcDataSources, RefusesWhatCannotBeCreated) {
    DsnManager manager;
    const QString missing = tmtest::tempRoot() + "/missing.tsd";
    try {
        manager.CreateAccessDSNWithCheckOfDataBaseFile("TCSDSN", missing);
        FAIL() << "created a data source for a missing file";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::CannotCreateDataSource);
        // The cast through int32_t makes the number negative, -2147220490; where long has 64 bits,
        // the plain constant would be 2147746806 and not match.
        EXPECT_EQ(error.number(), long(int32_t(0x800403F6)));
        EXPECT_EQ(error.source(), "DSNManager");
        EXPECT_EQ(error.description(), "De DSN met naam TCSDSN kan niet worden aangemaakt. \r"
                                       "Het database bestand " +
                                           missing + " werd niet gevonden.");
    }
    EXPECT_TRUE(manager.GetDSNs().isEmpty());

    // No "SQL Server" driver on this computer; no line breaks smuggled into the configuration.
    EXPECT_FALSE(manager.CreateSQLServerDSN("Server", "db1", "Scores"));
    // A line break in the path would start a new section in the configuration file, so the request
    // is refused.
    EXPECT_FALSE(
        manager.CreateAccessDSNForNotYetExistingDataBaseFile("TCSDSN", "/a.tsd\n[Injected]"));
    // The attribute list has no DSN entry, so there is no name to create.
    EXPECT_FALSE(manager.CreateDSN("SQLite3", QString("Database=/a.tsd") + QChar(0)));
    // A removal code is not a valid request for creating, and nothing is written.
    manager.setDSNType(DsnRequest::RemoveUserDsn);
    EXPECT_FALSE(manager.CreateAccessDSNForNotYetExistingDataBaseFile("TCSDSN", "/a.tsd"));
    EXPECT_TRUE(manager.GetDSNs().isEmpty());
    EXPECT_FALSE(tmtest::readTextFile(m_userIni).contains("Injected"));
}
