// The catalogue of report layouts: description order, keys without letter case, errors.

#include "reports/CRReportInfo.h"
#include "support/ErrorNumber.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace tally;

namespace tmtest {
namespace {

// Checks the catalogue of report layouts: the order it lists entries in, finding them by file name
// or position, and what it refuses. The tests fill a catalogue with entries made by info and
// compare its listing through fileNames, or ask it for single entries. Entries are shared
// pointers, which the last test relies on when it empties the catalogue.
CRReportInfoCollection::Entry info(const char* fileName, const char* description) {
    auto entry = std::make_shared<CRReportInfo>();
    entry->fileName = QLatin1String(fileName);
    entry->Description = QLatin1String(description);
    return entry;
}

QStringList fileNames(const CRReportInfoCollection& catalogue) {
    QStringList names;
    for (const auto& entry : catalogue.NewEnum())
        names << entry->fileName;
    return names;
}

TEST(CatalogueTest, EntriesStandInDescriptionOrderIgnoringLetterCase) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> added;
        QStringList order;
    };
    // In each case the entries are added in another order than the expected one, so a catalogue
    // that merely kept the order of adding would fail.
    const std::vector<Case> cases = {
        {{{"HandRecords6x3.rpt", "Hand records + analysis 6x3"},
          {"HandRecords5x3.rpt", "Hand records + analysis 5x3"}},
         {"HandRecords5x3.rpt", "HandRecords6x3.rpt"}},
        {{{"b.rpt", "b"}, {"a.rpt", "A"}}, {"a.rpt", "b.rpt"}},
        // Equal descriptions keep the order they were added in.
        {{{"one.rpt", "Same"}, {"two.rpt", "same"}, {"zero.rpt", "Other"}},
         {"zero.rpt", "one.rpt", "two.rpt"}},
    };
    for (const Case& c : cases) {
        CRReportInfoCollection catalogue;
        for (const auto& [fileName, description] : c.added)
            catalogue.Add(info(fileName, description));
        EXPECT_EQ(fileNames(catalogue), c.order);
    }
}

TEST(CatalogueTest, KeysIgnoreLetterCaseAndDuplicatesAreRefused) {
    CRReportInfoCollection catalogue;
    catalogue.Add(info("HandRecords5x3.rpt", "5x3"));
    EXPECT_TRUE(catalogue.ExistsReport(QStringLiteral("HANDRECORDS5X3.RPT")));
    // Positions count from 1: with one entry, 1 is there and 2 is not.
    EXPECT_TRUE(catalogue.ExistsReport(1));
    EXPECT_FALSE(catalogue.ExistsReport(2));
    EXPECT_FALSE(catalogue.ExistsReport(QStringLiteral("HandRecords6x3.rpt")));

    // TryAdd tells of a used key by its result, Add by an error. Neither may replace the entry, so
    // the count stays 1 and the description "5x3".
    EXPECT_FALSE(catalogue.TryAdd(info("handrecords5x3.rpt", "another")));
    EXPECT_EQ(errorNumberOf([&] { catalogue.Add(info("HandRecords5x3.rpt", "x")); }),
              ErrorNumber::KeyAlreadyUsed);
    EXPECT_EQ(catalogue.Count(), 1);
    EXPECT_EQ(catalogue.Item(QStringLiteral("handrecords5x3.rpt"))->Description, "5x3");

    // Any error will do here; the number is left open. Position 0 lies before the first entry.
    EXPECT_NE(errorNumberOf([&] { catalogue.Item(QStringLiteral("missing.rpt")); }), 0);
    EXPECT_NE(errorNumberOf([&] { catalogue.Item(0); }), 0);
    EXPECT_NE(errorNumberOf([&] { catalogue.Remove(2); }), 0);
    EXPECT_NE(errorNumberOf([&] { catalogue.Remove(QStringLiteral("missing.rpt")); }), 0);
}

TEST(CatalogueTest, ClearedEntriesStayValidForTheirHolders) {
    CRReportInfoCollection catalogue;
    catalogue.Add(info("a.rpt", "A"));
    catalogue.Add(info("b.rpt", "B"));
    // Taken by position before the removal, while "b.rpt" is still second. The pointer held here
    // keeps the entry alive once Clear has dropped the catalogue's own.
    const auto held = catalogue.Item(2);
    catalogue.Remove(QStringLiteral("A.RPT"));
    EXPECT_EQ(fileNames(catalogue), QStringList{"b.rpt"});
    catalogue.Clear();
    EXPECT_EQ(catalogue.Count(), 0);
    EXPECT_EQ(held->fileName, "b.rpt");
}

} // namespace
} // namespace tmtest
