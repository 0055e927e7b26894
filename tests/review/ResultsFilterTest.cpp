/*
 * Checks the filter on received results in two ways: by calls of compare() with known answers, and
 * by holding its verdicts against the list that FillReceivedDataList() builds from the same
 * database. A filter keeps numbered conditions of field, operator and two text values, and a
 * result passes when all that are set hold. The section tests store one result per section, send
 * the same filter row down both paths and compare the IDs that come out. As a fault shared by both
 * paths would go unnoticed there, a few outcomes are also pinned to fixed values.
 */
#include "review/ResultsFilter.h"
#include "review/ReviewFixture.h"

#include "platform/Error.h"
#include "session/LiveSessionState.h"

#include <gtest/gtest.h>

using namespace tally;

namespace {

// One condition and the result it is tried on. Fields 1 to 4 are section, table, round and board;
// operator 3 means at most, 4 at least, and 5 between, both ends included.
struct CompareCase {
    int field;
    int op;
    const char* value1;
    const char* value2;
    const char* section;
    int table, round, board;
    bool passes;
};

TEST(ResultsFilter, CompareTable) {
    // Halves round to the even number, so "2.5" matches round 2 and "3.5" matches round 4, not 3.
    // Text that is no number, or one as large as "40000", fails the result, while operator 0 sets
    // no condition. Sections compare as case-sensitive text, which puts "AA" between "A" and "B".
    // A range with its ends reversed, 5 to 3, holds nothing.
    const CompareCase cases[] = {
        {4, 5, "3", "5", "A", 1, 1, 3, true},   {4, 5, "3", "5", "A", 1, 1, 5, true},
        {4, 5, "3", "5", "A", 1, 1, 2, false},  {4, 5, "3", "5", "A", 1, 1, 6, false},
        {4, 5, "5", "3", "A", 1, 1, 4, false},  {2, 3, "7", "", "A", 7, 1, 1, true},
        {2, 3, "7", "", "A", 8, 1, 1, false},   {2, 4, "7", "", "A", 7, 1, 1, true},
        {2, 4, "7", "", "A", 6, 1, 1, false},   {1, 1, "a", "", "A", 1, 1, 1, false},
        {1, 1, "A", "", "A", 1, 1, 1, true},    {1, 5, "A", "B", "AA", 1, 1, 1, true},
        {3, 1, "2.5", "", "A", 1, 2, 1, true},  {3, 1, "3.5", "", "A", 1, 4, 1, true},
        {3, 1, "3.5", "", "A", 1, 3, 1, false}, {3, 0, "9", "", "A", 1, 3, 1, true},
        {3, 2, "x", "", "A", 1, 3, 1, false},   {3, 2, "40000", "", "A", 1, 3, 1, false},
        {3, 5, "1", "x", "A", 1, 3, 1, false},
    };
    for (const CompareCase& c : cases) {
        cResultsFilter filter;
        filter.setCondition(1, {c.field, c.op, c.value1, c.value2});
        EXPECT_EQ(filter.compare(c.section, c.table, c.round, c.board, 1, 1), c.passes)
            << c.field << " " << c.op << " " << c.value1 << " " << c.value2 << " on " << c.section
            << c.table << "/" << c.round << "/" << c.board;
    }
}

TEST(ResultsFilter, EveryConditionMustHoldAndIndexesAreChecked) {
    cResultsFilter filter;
    EXPECT_FALSE(filter.active());
    EXPECT_TRUE(filter.compare("B", 1, 1, 1, 1, 1));
    // Slots 2 and 3 stay unset and must neither reject a result nor hide slot 4. Field 5 is
    // matched against the first of the two pair numbers.
    filter.setCondition(1, {2, 1, "3", ""});
    filter.setCondition(4, {5, 1, "9", ""});
    EXPECT_TRUE(filter.compare("B", 3, 1, 1, 9, 1));
    EXPECT_FALSE(filter.compare("B", 3, 1, 1, 8, 1));
    EXPECT_FALSE(filter.compare("B", 2, 1, 1, 9, 1));
    EXPECT_THROW(filter.setCondition(5, {}), TmError);
    filter.setActive(true);
    // The conditions must go along with the active flag: table 2 with pair 8 breaks both of them,
    // yet passes afterwards.
    filter.reset();
    EXPECT_FALSE(filter.active());
    EXPECT_TRUE(filter.compare("B", 2, 1, 1, 8, 1));
}

// The list rebuilt from the database and the filter that new results pass through must agree
// on every section value, whatever its case, and on ranges that cross the letters.
class SectionFilterPaths : public tmtest::ReviewFixture {
protected:
    SectionFilterPaths() {
        tmtest::SessionBuilder builder;
        for (const char* letter : {"A", "B", "Z", "AA", "c"}) {
            builder.mitchell(2).letter(letter);
            // Counted up before use, so it is the ID of the section just added, from 1 for "A" to
            // 5 for "c".
            ++m_sections;
            builder.result({m_sections, 1, 1, 1, 1, 1, "N", "4 S", "=", ""});
        }
        open(builder);
        setting("Programmode", "0");
    }

    // The IDs of the rows each path shows for one filter row on the section.
    std::pair<QStringList, QStringList> rows(int op, const QString& v1, const QString& v2) {
        controls.cboFilter[0]->setCurrentIndex(1);
        controls.cboCompare[0]->setCurrentIndex(op);
        controls.txtValue1[0]->setText(v1);
        controls.txtValue2[0]->setText(v2);
        FillReceivedDataList(controls);
        QStringList rebuilt = column(0);
        // This sorts as text while the live rows come in numeric order. The two agree for the IDs
        // 1 to 5; from ten results on, "10" would sort before "2".
        rebuilt.sort();

        cResultsFilter filter;
        // The combo box counts operators from 0 and the filter from 1, so index 4, the range,
        // becomes operator 5. Only the range hands over a second value.
        filter.setCondition(1, {1, op + 1, v1, op == 4 ? v2 : QString()});
        QStringList live;
        db::Recordset results = OpenSession.SessionDatabase.openForwardOnly(
            R"(SELECT "ID", "Section", "Table", "Round", "Board", "PairNS", "PairEW")"
            R"( FROM "ReceivedData" ORDER BY "ID")");
        for (; !results.eof(); results.moveNext()) {
            const auto number = [&](const char* field) { return results[field].toInt16(); };
            // Results store the section's ID, but the filter compares letters, hence the lookup.
            if (filter.compare(RunningSession.SectionTable[number("Section")].Letter,
                               number("Table"), number("Round"), number("Board"), number("PairNS"),
                               number("PairEW")))
                live << QString::number(results["ID"].toInt32());
        }
        return {rebuilt, live};
    }

    int m_sections = 0;
};

TEST_F(SectionFilterPaths, TheRebuildAndTheLiveFilterShowTheSameRows) {
    // In code order "[", "_" and "`" fall between "Z" and "a", "0" comes before "A" and "~" after
    // "z". The last two values lie outside ASCII.
    const QStringList values = {"A", "a", "AA", "aa", "B", "b", "C", "c", "Z", "z",
                                "_", "`", "[", "~", "0", "", "\u00e9", "\U0001F600"};
    // Counts the filters that let something through, as two empty lists also compare equal and
    // could make the test pass without proving anything.
    int passedSome = 0;
    for (int op = 0; op <= 3; ++op) {
        for (const QString& value : values) {
            if (value.isEmpty())
                continue; // an empty box sets no condition on the rebuild
            const auto [rebuilt, live] = rows(op, value, {});
            EXPECT_EQ(rebuilt, live) << "operator " << op << " value " << value.toStdString();
            passedSome += !live.isEmpty();
        }
    }
    for (const QString& low : values) {
        for (const QString& high : values) {
            if (low.isEmpty() || high.isEmpty())
                continue;
            const auto [rebuilt, live] = rows(4, low, high);
            EXPECT_EQ(rebuilt, live) << "between " << low.toStdString() << " and "
                                     << high.toStdString();
            passedSome += !live.isEmpty();
        }
    }
    EXPECT_GT(passedSome, 0);
    // The range from "_" to "a" lies between the upper and the lower case letters: no section.
    EXPECT_TRUE(rows(4, "_", "a").first.isEmpty());
    // Lower case "a" finds nothing although section "A" has a result, so what is typed is not
    // folded to upper case. The section built as "c" is found under "C".
    EXPECT_EQ(rows(0, "a", {}).first, QStringList{});
    EXPECT_EQ(rows(0, "C", {}).first, QStringList{"5"});
}

} // namespace
