/*
 * Builds the session that the report tests read and gives them helpers to open layouts and inspect
 * exported PDFs. SetUp opens the session and has its tables prepared before it fills them, because
 * the rows go through the global OpenSession. Deals and tricks come from fixed formulas, so a test
 * can work out what it expects. The PDF helpers parse what RunTool returns.
 */
#include "reports/ReportFixture.h"

#include "database/SessionSchema.h"
#include "platform/Paths.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

using namespace tally;

namespace tmtest {

namespace {

const QString kRanks = QStringLiteral("AKQJT98765432");

// The statement names no columns, so `values` must hold one entry per column, in the table's own
// order.
void insertRow(const char* table, const QVariantList& values) {
    QStringList marks;
    for (int i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    OpenSession.SessionDatabase.execute(
        QStringLiteral(R"(INSERT INTO "%1" VALUES (%2))")
            .arg(QLatin1String(table), marks.join(QLatin1Char(','))),
        values);
}

void insertDeal(int section, int board) {
    QVariantList values = {section, board};
    for (int seat = 0; seat < 4; ++seat)
        for (int suit = 0; suit < 4; ++suit) {
            QString cards;
            for (int rank = 0; rank < 13; ++rank) {
                // Outside the special deal the 52 cards give 52 consecutive sums, so each seat
                // gets 13 cards. On board 2 the first suit starts at (0 + 0 + 2) % 4, which gives
                // seat 2 its A, T, 6 and 2.
                const int owner =
                    section == 1 && board == 1 ? suit : (suit * 13 + rank + board) % 4;
                if (owner == seat)
                    cards += kRanks[rank];
            }
            values << cards;
        }
    insertRow("HandRecord", values);
}

void insertAnalysis(int section, int board, int (*tricks)(int, int, int)) {
    QVariantList values = {section, board};
    for (int seat = 0; seat < 4; ++seat)
        for (int strain = 0; strain < 5; ++strain)
            values << tricks(board, seat, strain);
    for (int seat = 0; seat < 4; ++seat)
        values << 10;
    insertRow("HandEvaluation", values);
}

} // namespace

void HandRecordSessionTest::SetUp() {
    openSession(SessionBuilder().mitchell(5, 4).mitchell(5, 4));
    CreateHandRecordTable();
    VerifyHandEvaluationTable();
    for (int section = 1; section <= 2; ++section)
        for (int board = 1; board <= 20; ++board) {
            insertDeal(section, board);
            if (board % 3 == 0)
                insertAnalysis(section, board, [](int b, int seat, int strain) {
                    // The lambda captures nothing, so it converts to the plain function pointer
                    // that insertAnalysis takes. Board 12, seat 3, strain 4 gives 19 % 14 = 5.
                    return tricksOf(b, seat, strain);
                });
        }
}

QString HandRecordSessionTest::layoutPath(const QString& fileName) {
    // The prefix alone decides, so a temporary file whose name starts with it cannot be reached
    // through this method or openLayout.
    if (fileName.startsWith(QLatin1String("HandRecords")))
        return JoinPath(ProgramFolder(), QStringLiteral("Reports/") + fileName);
    return outputPath(fileName);
}

std::shared_ptr<Report> HandRecordSessionTest::openLayout(const QString& fileName) {
    return OpenReport(layoutPath(fileName));
}

QString HandRecordSessionTest::writeLayout(const QString& fileName,
                                           const QByteArray& parametersJson) {
    const QString path = outputPath(fileName);
    writeTextFile(path, R"({"kind": "HandRecords", "rows": 5, "columns": 3, "parameters": )" +
                            parametersJson + "}");
    return path;
}

QString HandRecordSessionTest::outputPath(const QString& fileName) {
    return JoinPath(tempRoot(), fileName);
}

QString RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << program.toStdString();
    // EXPECT rather than ASSERT, as ASSERT can only be used in a function that returns void.
    EXPECT_EQ(process.exitCode(), 0)
        << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PdfPageCount(const QString& pdf) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(RunTool("pdfinfo", {pdf}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString PdfText(const QString& pdf) {
    // The "-" sends the text to standard output, where RunTool collects it. The pattern also
    // matches line ends and form feeds, so page breaks are lost.
    return RunTool("pdftotext", {"-layout", pdf, "-"})
        .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

} // namespace tmtest
