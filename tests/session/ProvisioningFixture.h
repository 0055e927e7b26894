#pragma once

#include "common/SessionSettingsSource.h"
#include "database/SessionDatabaseSettings.h"
#include "database/SessionHandle.h"
#include "database/SessionSchema.h"
#include "fixtures/SessionBuilder.h"
#include "session/RoundBoards.h"
#include "session/SectionTable.h"
#include "support/TestHarness.h"

#include <QFile>
#include <gtest/gtest.h>
#include <ostream>

namespace tally {

// Readable values in failure messages.
template <typename Tag> void PrintTo(SectionNumber<Tag> section, std::ostream* out) {
    *out << section.value;
}

} // namespace tally

namespace tmtest {

// A session database as the scoring program wrote it and the open upgraded it, open in the
// process-wide handle with the settings readers' view of it; everything reset after the test.
class Provisioning : public ::testing::Test {
protected:
    void TearDown() override {
        tally::SessionSettingsSource::install(nullptr);
        tally::SessionDatabase.close();
        tally::SessionOpen = false;
        tally::UseSessionSettings = false;
        tally::SectionTable.clear();
        tally::RoundBoardCount.clear();
        tally::ThisClientID = 0;
    }

    // The built file as the open session database, upgraded (the section table is not built).
    tally::db::Database& session(const SessionBuilder& builder) {
        tally::SessionDatabase.close();
        QFile::remove(tempRoot() + "/session.tsd");
        tally::SessionDatabase = tally::db::Database::open(builder.build());
        tally::UpgradeSessionDatabase();
        tally::SessionSettingsSource::install(&m_settingsView);
        tally::SessionOpen = true;
        return tally::SessionDatabase;
    }

    // Gives a section another ID, with its tables and movement.
    static void moveSection(tally::db::Database& db, int from, int to) {
        for (const char* table : {"Tables", "RoundData"})
            db.execute(QStringLiteral(R"(UPDATE "%1" SET "Section"=? WHERE "Section"=?)")
                           .arg(QLatin1String(table)),
                       {to, from});
        db.execute(R"(UPDATE "Section" SET "ID"=? WHERE "ID"=?)", {to, from});
    }

private:
    tally::SessionDatabaseSettings m_settingsView;
};

} // namespace tmtest
