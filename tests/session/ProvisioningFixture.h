#pragma once

#include "common/SectionAppFlags.h"
#include "common/SessionSettingsSource.h"
#include "common/Settings.h"
#include "database/DatabaseUtilities.h"
#include "database/SessionDatabaseSettings.h"
#include "database/SessionHandle.h"
#include "database/SessionOpenHooks.h"
#include "database/SessionSchema.h"
#include "database/SessionSections.h"
#include "fixtures/SessionBuilder.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"
#include "session/RoundBoards.h"
#include "session/SectionTable.h"
#include "session/provisioning/ProvisioningServices.h"
#include "support/TestHarness.h"

#include <QFile>
#include <gtest/gtest.h>
#include <ostream>

namespace tally {

// Readable values in failure messages.
template <typename Tag> void PrintTo(SectionNumber<Tag> section, std::ostream* out) {
    *out << section.value;
}
inline void PrintTo(const PairSeating& seating, std::ostream* out) {
    *out << "{" << seating.Section.value << ", " << seating.Table << ", \""
         << seating.Direction.toStdString() << "\", \"" << seating.Seat.toStdString() << "\"}";
}
inline void PrintTo(const StartingPairs& pairs, std::ostream* out) {
    *out << "{" << pairs.NSPair << ", " << pairs.EWPair << "}";
}

} // namespace tally

namespace tmtest {

// A session database as the scoring program wrote it and the open upgraded it, open in the
// process-wide handle with the settings readers' view of it; the harness resets it all after the
// test. For fixtures that have a test base of their own.
class SessionFixture {
protected:
    // The built file as the open session database, upgraded (the section table is not built).
    tally::db::Database& session(const SessionBuilder& builder) {
        tally::OpenSession.SessionDatabase.close();
        QFile::remove(tempRoot() + "/session.tsd");
        return sessionFile(builder.build());
    }
    // A session file written before as the open session database, upgraded (the section table is
    // not built).
    tally::db::Database& sessionFile(const QString& path) {
        tally::OpenSession.SessionDatabase.close();
        tally::OpenSession.SessionDatabase = tally::db::Database::open(path);
        tally::UpgradeSessionDatabase();
        tally::SessionSettingsSource::install(&m_settingsView);
        tally::OpenSession.SessionOpen = true;
        return tally::OpenSession.SessionDatabase;
    }

    // Gives a section another ID, with its tables and movement.
    static void moveSection(tally::db::Database& db, int from, int to) {
        for (const char* table : {"Tables", "RoundData"})
            db.execute(QStringLiteral(R"(UPDATE "%1" SET "Section"=? WHERE "Section"=?)")
                           .arg(QLatin1String(table)),
                       {to, from});
        db.execute(R"(UPDATE "Section" SET "ID"=? WHERE "ID"=?)", {to, from});
    }

    // Sets a field of the Session rows, adding the field (as the scoring program may) when the
    // table has none of that name.
    static void setSessionField(tally::db::Database& db, const QString& field,
                                const QVariant& value,
                                tally::db::FieldType type = tally::db::FieldType::Boolean) {
        if (!tally::FieldExists(db.tableDef("Session"), field))
            db.appendField("Session", tally::db::FieldDef::of(field, type));
        db.execute(QStringLiteral(R"(UPDATE "Session" SET "%1"=?)").arg(field), {value});
    }

    // The error-log file's text.
    static QString errorLog() { return readTextFile(tally::GetLogFileLocation() + "/ErrLog.log"); }

private:
    tally::SessionDatabaseSettings m_settingsView;
};

class Provisioning : public ::testing::Test, public SessionFixture {};

// The section table's services and the open's hooks installed for the lifetime of the object.
class ProvisioningServicesInstalled {
public:
    ProvisioningServicesInstalled() { tally::InstallProvisioningServices(m_hooks); }

    tally::SessionOpenHooks& hooks() { return m_hooks; }

private:
    tally::SessionOpenHooks m_hooks;
    const tally::SessionOpenHooks::ScopedInstall m_installed{m_hooks};
};

} // namespace tmtest
