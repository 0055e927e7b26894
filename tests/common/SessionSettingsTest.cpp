/*
 * Checks how a setting is chosen between the session's database and the program's own stored
 * values, and how database values are converted. FakeSessionSettings plays the database's table
 * and FakeSectionTable the flags of the sections. Each installs itself on construction, because
 * the functions under test take no source as an argument. A test therefore sets up the fake and
 * the stored values first and calls the readers while the fake is alive.
 */
#include "common/SectionAppFlags.h"
#include "common/SessionSettingsSource.h"
#include "common/Settings.h"
#include "platform/Error.h"
#include "platform/SettingsStore.h"
#include "support/TestHarness.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// A session database's `Settings` table in memory, installed for one test.
class FakeSessionSettings final : public SessionSettingsSource {
public:
    FakeSessionSettings() : m_installed(*this) {}

    // The defaults describe a session whose settings can be read; rows starts empty, so a test has
    // to add its own.
    bool open = true;
    bool useSession = false;
    bool tableExists = true;
    QSet<QString> fields = {"Section", "MaximumResults", "GroupSections"};
    std::vector<QVariantMap> rows;

    bool sessionOpen() const override { return open; }
    bool useSessionSettings() const override { return useSession; }
    bool settingsTableExists() const override { return tableExists; }
    bool settingsFieldExists(const QString& field) const override { return fields.contains(field); }
    std::optional<QVariant> firstRowValue(const QString& field) const override {
        if (rows.empty())
            return std::nullopt;
        // No row at all gives nullopt, but a row without the field gives an optional holding an
        // invalid QVariant, which is a null value and not a missing one.
        return rows.front().value(field);
    }
    std::optional<QVariant> sectionRowValue(const QString& field, int section) const override {
        // The first row with the section's number wins.
        for (const QVariantMap& row : rows)
            if (row.value("Section").toInt() == section)
                return row.value(field);
        return std::nullopt;
    }

private:
    // A member, so that the installation ends together with the fake.
    const ScopedInstall m_installed;
};

class FakeSectionTable final : public SectionAppFlags {
public:
    FakeSectionTable() : m_installed(*this) {}
    // Section 2 is the one shown, which lets section 1 serve as the counter-example.
    bool showInApp(int section) const override { return section == 2; }

private:
    const ScopedInstall m_installed;
};

void storeProgramValues(bool override) {
    // These values differ from the database row of the first test, "no" against -1 and 5 against
    // 9, so a result tells where it came from.
    SettingsStore::save("WTCP", "Settings", "GroupSections", "no");
    SettingsStore::save("WTCP", "Settings", "MaxResults", "5");
    SettingsStore::save("WTCP", "Settings", "OverrideDbSettings", override ? "yes" : "no");
}

} // namespace

TEST(SessionSettings, ResultsDisplayFollowsTheDatabaseOnlyWhereItsOptionsApply) {
    // The database counts if a session is open and the program does not override it, or if
    // useSession is set in spite of the override. Without a table or row both values fall back to
    // the program's. A missing field falls back alone: in the last case the grouping is the
    // database's and the maximum the program's 5.
    const struct {
        const char* name;
        bool open, override, useSession, tableExists, hasRow, hasMaximumField;
        bool group;
        int16_t max;
    } cases[] = {
        {"no session open", false, false, false, true, true, true, false, 5},
        {"program overrides", true, true, false, true, true, true, false, 5},
        {"computer follows the database anyway", true, true, true, true, true, true, true, 9},
        {"database applies", true, false, false, true, true, true, true, 9},
        {"no Settings table", true, false, false, false, true, true, false, 5},
        {"empty Settings table", true, false, false, true, false, true, false, 5},
        {"no MaximumResults field", true, false, false, true, true, false, true, 5},
    };
    for (const auto& c : cases) {
        FakeSessionSettings db;
        db.open = c.open;
        db.useSession = c.useSession;
        db.tableExists = c.tableExists;
        if (!c.hasMaximumField)
            db.fields.remove("MaximumResults");
        if (c.hasRow)
            db.rows = {{{"Section", 1}, {"MaximumResults", 9}, {"GroupSections", -1}}};
        storeProgramValues(c.override);
        bool group = true;
        // No case expects -1, so an output left unwritten fails.
        int16_t max = -1;
        GetResultsDisplaySettings(group, max);
        EXPECT_EQ(group, c.group) << c.name;
        EXPECT_EQ(max, c.max) << c.name;
    }
}

TEST(SessionSettings, AnEmptyDatabaseFieldIsAnErrorOfTheCaller) {
    FakeSessionSettings db;
    // Row and field exist but the value is null, so there is no fallback to the stored 5: the
    // error reaches the caller with the reader's name as its source.
    db.rows = {{{"Section", 1}, {"MaximumResults", QVariant()}, {"GroupSections", 0}}};
    storeProgramValues(false);
    bool group = true;
    int16_t max = 0;
    try {
        GetResultsDisplaySettings(group, max);
        FAIL() << "a null field cannot be read as a number";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::InvalidUseOfNull);
        EXPECT_EQ(error.source(), "GetResultsDisplaySettings");
    }
}

TEST(SessionSettings, RowChoiceForPerSectionReaders) {
    FakeSessionSettings db;
    db.fields.insert("TM2Ranking");
    // Each value equals its row's section number, so the result names the row it came from; -1
    // means no value.
    db.rows = {{{"Section", 1}, {"TM2Ranking", 1}}, {{"Section", 2}, {"TM2Ranking", 2}}};
    const auto value = [](SettingsRow row, int section) {
        const auto v = SessionSettingValue("TM2Ranking", {row, section});
        return v ? v->toInt() : -1;
    };
    EXPECT_EQ(value(SettingsRow::First, 2), 1);
    EXPECT_EQ(value(SettingsRow::Section, 2), 2);
    EXPECT_EQ(value(SettingsRow::Section, 3), -1);
    EXPECT_EQ(value(SettingsRow::SectionOrFirst, 2), 2);
    // Section 3 has no row: Section gives nothing for it, while SectionOrFirst turns to the first
    // row.
    EXPECT_EQ(value(SettingsRow::SectionOrFirst, 3), 1);
    EXPECT_FALSE(SessionSettingValue("TM2ShowHands").has_value()) << "a missing field";

    db.open = false;
    EXPECT_FALSE(SessionSettingValue("TM2Ranking").has_value());
    SessionSettingQuery whileOpening;
    // A closed session hides its settings unless the query waives that condition, as a reader
    // needs while the session is being opened.
    whileOpening.requireOpenSession = false;
    EXPECT_EQ(SessionSettingValue("TM2Ranking", whileOpening)->toInt(), 1);
}

TEST(SessionSettings, DatabaseValuesAsBooleansAndNumbers) {
    EXPECT_TRUE(SessionValueToBoolean(-1));
    EXPECT_FALSE(SessionValueToBoolean(0));
    EXPECT_TRUE(SessionValueToBoolean(QString("True")));
    EXPECT_EQ(SessionValueToInt16(QVariant(2.5)), 2);
    EXPECT_EQ(SessionValueToInt16(QString("17")), 17);
    // A true boolean becomes -1 as a number, the form in which the rows above hold a yes.
    EXPECT_EQ(SessionValueToInt16(true), -1);
    // Null, unreadable text and a number too large have an error each; 40000 is above 32767, the
    // top of a 16-bit integer.
    const struct {
        std::function<void()> convert;
        long number;
    } failures[] = {
        {[] { SessionValueToBoolean(QVariant()); }, ErrorNumber::InvalidUseOfNull},
        {[] { SessionValueToBoolean(QString("maybe")); }, ErrorNumber::TypeMismatch},
        {[] { SessionValueToInt16(QString("x")); }, ErrorNumber::TypeMismatch},
        {[] { SessionValueToInt16(40000); }, ErrorNumber::Overflow},
    };
    for (const auto& f : failures) {
        try {
            f.convert();
            ADD_FAILURE() << "expected error " << f.number;
        } catch (const TmError& error) {
            EXPECT_EQ(error.number(), f.number);
        }
    }
}

TEST(SessionSettings, SectionIsPublishedWhenPublicationIsOnAndItsSessionIsShown) {
    FakeSectionTable sections;
    // Nothing is stored yet, so the default applies and even the shown section 2 is not published.
    EXPECT_FALSE(IsSectionPublishedToApp(2)) << "publication off";
    SettingsStore::save("WTCP", "App", "AppPublication", "yes");
    EXPECT_TRUE(IsSectionPublishedToApp(2));
    EXPECT_FALSE(IsSectionPublishedToApp(1));
}
