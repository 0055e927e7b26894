// The reports' per-user settings and the report file dialog.

#include "reports/ReportSettings.h"
#include "platform/SettingsStore.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;

namespace tmtest {
namespace {

// Stores a raw text past the Save functions, so a test can set up values that those would not
// write.
void setOption(const char* section, const char* key, const char* value) {
    SettingsStore::save("TCS", QLatin1String(section), QLatin1String(key), QLatin1String(value));
}

// Expects a store without any of these keys. The export folder then falls back to the argument.
TEST(ReportSettingsTest, FreshUserHasPreviewPrinterDialogAndPdf) {
    EXPECT_TRUE(GetPrintPreviewOption());
    EXPECT_TRUE(GetShowPrinterOptions());
    EXPECT_EQ(ReadExportChoice(), ExportChoice::Pdf);
    EXPECT_FALSE(ReadNewPagePerSection());
    EXPECT_EQ(ReadLastReport("Zitting", "Spelverdelingen"), QString());
    EXPECT_EQ(GetReportExportFolder("/home/docs"), "/home/docs");
    // Checked after the reads: falling back to a default must not store it.
    EXPECT_FALSE(SettingsStore::contains("TCS", "Options", "PrintPreview"));
}

// With no value stored both options are on, as the fresh user shows, but a stored text other than
// "ja" turns them off, even if it differs only in case.
TEST(ReportSettingsTest, OnlyTheExactTextJaSwitchesAnOptionOn) {
    for (const char* text : {"Ja", "yes", "JA", ""}) {
        setOption("Options", "PrintPreview", text);
        setOption("Options", "ShowPrinterOptions", text);
        EXPECT_FALSE(GetPrintPreviewOption()) << text;
        EXPECT_FALSE(GetShowPrinterOptions()) << text;
    }
    // The loop left the option off, so true here comes from the new text and not from the default.
    setOption("Options", "PrintPreview", "ja");
    EXPECT_TRUE(GetPrintPreviewOption());
}

// Saving writes all five keys, with True for the chosen format alone, so no earlier choice stays
// behind. Reading has to cope with several True values or none.
TEST(ReportSettingsTest, FormatKeysAreWrittenTogetherAndReadInTheirOrder) {
    SaveExportChoice(ExportChoice::Excel);
    for (const auto& [key, value] :
         {std::pair{"pdf", "False"}, std::pair{"doc", "False"}, std::pair{"xls", "True"},
          std::pair{"html", "False"}, std::pair{"overig", "False"}})
        EXPECT_EQ(SettingsStore::get("TCS", "CrystalReports Options", QLatin1String(key)),
                  QLatin1String(value))
            << key;
    EXPECT_EQ(ReadExportChoice(), ExportChoice::Excel);

    struct Case {
        std::vector<std::pair<const char*, const char*>> values;
        ExportChoice chosen;
    };
    // With no key true the choice falls back to Pdf. In the last case "ja" does not count,
    // although it switches PrintPreview on, while "true" in small letters does, which leaves
    // Other.
    const std::vector<Case> cases = {
        // "html" is read before "xls".
        {{{"pdf", "False"}, {"xls", "True"}, {"html", "True"}}, ExportChoice::Html},
        {{{"pdf", "False"}, {"xls", "False"}, {"html", "False"}}, ExportChoice::Pdf},
        // Texts edited by hand that are no Boolean read as False.
        {{{"pdf", "maybe"}, {"doc", "ja"}, {"overig", "true"}}, ExportChoice::Other},
    };
    for (const Case& c : cases) {
        // Clears the whole section, since a case lists only some of the keys: the second one needs
        // "doc" and "overig" absent, and SaveExportChoice has stored both.
        SettingsStore::remove("TCS", "CrystalReports Options");
        for (const auto& [key, value] : c.values)
            setOption("CrystalReports Options", key, value);
        EXPECT_EQ(ReadExportChoice(), c.chosen);
    }
    setOption("CrystalReports Options", "pagineren", "yes");
    EXPECT_FALSE(ReadNewPagePerSection());
    SaveNewPagePerSection(true);
    EXPECT_TRUE(ReadNewPagePerSection());
}

TEST(ReportSettingsTest, LastReportIsKeptPerSectionAndSubsection) {
    SaveLastReport("Zitting", "Spelverdelingen", "HandRecords6x3.rpt");
    // The key is the two names joined with nothing between them. Joining them differently would
    // leave reports that are already stored unread.
    EXPECT_EQ(SettingsStore::get("TCS", "LastReport", "ZittingSpelverdelingen"),
              "HandRecords6x3.rpt");
    EXPECT_EQ(ReadLastReport("Zitting", "Spelverdelingen"), "HandRecords6x3.rpt");
}

TEST(ReportSettingsTest, FileDialogReturnsOnlyPathsWithAFolder) {
    struct Case {
        QString answer;
        QString result;
    };
    // A file directly under the root counts as having a folder, a bare name does not, and a path
    // without an extension comes back with the "pdf" passed in the call.
    for (const Case& c :
         {Case{"/report.pdf", "/report.pdf"}, Case{"/tmp/x/report", "/tmp/x/report.pdf"},
          Case{"report.pdf", ""}, Case{"", ""}}) {
        // The answer has to be queued before the call that opens the dialog.
        prompts().answerSaveFile(c.answer);
        EXPECT_EQ(ShowReportFileDialog("PDF|*.pdf", "/tmp", "report.pdf",
                                       FileDialogFlag::OverwritePrompt, "Save", false, "pdf"),
                  c.result);
    }
    // Each round passes the same arguments, so the last request can stand for all four.
    EXPECT_EQ(prompts().fileRequests().back().fileName, "report.pdf");
    EXPECT_TRUE(prompts().fileRequests().back().confirmOverwrite);
    EXPECT_EQ(GetFolderOfPath("/a/b.txt"), "/a");
    EXPECT_EQ(GetFolderOfPath("b.txt"), "");
}

} // namespace
} // namespace tmtest
