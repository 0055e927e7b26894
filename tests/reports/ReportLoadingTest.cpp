// Opening a layout with the common parameters.

#include "reports/CROptionsHandler.h"
#include "reports/Report.h"
#include "reports/ReportErrors.h"
#include "reports/ReportFixture.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;

namespace tmtest {
namespace {

using ReportLoadingTest = HandRecordSessionTest;

// outputPath only builds the path and nothing is written there, so the file is absent. The number
// is checked as a literal as well as by its constant, so that changing the constant's value fails
// here.
TEST_F(ReportLoadingTest, MissingFileRaisesReportNotFoundWithThePath) {
    const QString path = outputPath("Missing.rpt");
    try {
        CROptionsHandler().LoadReportWithCommonParameters(path);
        FAIL() << "no error";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), -2147219903L);
        EXPECT_EQ(error.number(), ReportError::ReportNotFound);
        EXPECT_EQ(error.source(), "CROptionsHandler");
        EXPECT_EQ(error.description(), "No report found on location: " + path);
    }
}

// Four ways to be unusable end in the same error: JSON that breaks off, another kind of report, a
// parameter type "date", and a text as the default of an integer. Unlike the missing file, these
// errors name the procedure in their source, and the description has to mention the path.
TEST_F(ReportLoadingTest, FileThatIsNoLayoutRaisesTheEngineErrorFromLoadReport) {
    struct Case {
        const char* name;
        QByteArray content;
    };
    for (const Case& c : {Case{"damaged.rpt", R"({"kind": "HandRecords", "rows": )"},
                          Case{"other.rpt", R"({"kind": "Rankings"})"},
                          Case{"badtype.rpt", R"({"kind": "HandRecords", "parameters":
                                               [{"name": "LijnID", "type": "date"}]})"},
                          Case{"baddefault.rpt", R"({"kind": "HandRecords", "parameters":
                                               [{"name": "LijnID", "type": "integer",
                                                 "default": "1"}]})"}}) {
        const QString path = outputPath(QLatin1String(c.name));
        writeTextFile(path, c.content);
        try {
            CROptionsHandler().LoadReportWithCommonParameters(path);
            // FAIL would return from the test and leave the remaining cases untried; ADD_FAILURE
            // records the failure and goes on.
            ADD_FAILURE() << c.name;
        } catch (const TmError& error) {
            EXPECT_EQ(error.number(), ReportError::EngineError) << c.name;
            EXPECT_EQ(error.source(),
                      "Procedure: LoadReport, Module: Class Module CROptionsHandler");
            EXPECT_TRUE(error.description().contains(path)) << error.description().toStdString();
        }
    }
}

TEST_F(ReportLoadingTest, CommonParametersAreSetWhereTheLayoutDeclaresThem) {
    CROptionsHandler handler;
    const auto shipped = handler.LoadReportWithCommonParameters(layoutPath("HandRecords6x3.rpt"));
    EXPECT_EQ(shipped->valueOf("Programma"), QVariant(QStringLiteral("T")));
    EXPECT_EQ(shipped->valueOf("NieuwePagina"), QVariant(true));

    const auto neither =
        handler.LoadReportWithCommonParameters(writeLayout("neither.rpt", R"([])"));
    // Loading succeeds with an empty parameter list, and the handler does not add a parameter that
    // the layout lacks.
    EXPECT_FALSE(neither->declares("Programma"));

    const auto onlyNewPage = handler.LoadReportWithCommonParameters(writeLayout(
        "newpage.rpt", R"([{"name": "NieuwePagina", "type": "boolean", "default": false}])"));
    // The layout's default is false, so true can only come from the handler.
    EXPECT_EQ(onlyNewPage->valueOf("NieuwePagina"), QVariant(true));
    // And the report honours it: each section on pages of its own.
    const QString pdf = outputPath("newpage.pdf");
    onlyNewPage->exportTo(ExportFormat::Pdf, pdf);
    // A 5x3 page holds 15 deals, so the 20 boards of a section need 2 pages and the two sections
    // 4. Run on without a break, the 40 boards would fit on 3.
    EXPECT_EQ(PdfPageCount(pdf), 4);

    // A parameter declared with a type the value does not fit keeps the layout's default, and
    // the other one is still set.
    const auto otherType = handler.LoadReportWithCommonParameters(
        writeLayout("othertype.rpt", R"([{"name": "Programma", "type": "integer", "default": 7},
                            {"name": "NieuwePagina", "type": "boolean", "default": false}])"));
    // The text "T" does not fit an integer, and the load raises no error for it.
    EXPECT_EQ(otherType->valueOf("Programma"), QVariant(7));
    // True instead of the default false shows that the misfit did not stop the other parameter
    // from being set.
    EXPECT_EQ(otherType->valueOf("NieuwePagina"), QVariant(true));

    // The orientation still stands at 0 after the four loads above; it changes through its setter.
    EXPECT_EQ(handler.PaperOrientation(), 0);
    handler.setPaperOrientation(2);
    EXPECT_EQ(handler.PaperOrientation(), 2);
}

} // namespace
} // namespace tmtest
