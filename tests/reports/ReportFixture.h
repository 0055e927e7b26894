#pragma once

#include "database/OpenSessionFixture.h"
#include "reports/Report.h"

#include <QString>
#include <memory>

namespace tmtest {

// A session of two sections (A and B) of 20 boards each, every board with a deal; boards that
// are a multiple of 3 are analysed; board 1 of section A has a void in every hand (each seat
// holds one whole suit).
class HandRecordSessionTest : public OpenSessionTest {
protected:
    void SetUp() override;

    // A shipped layout ("HandRecords5x3.rpt") or a file of the test's temporary folder.
    static QString layoutPath(const QString& fileName);
    static std::shared_ptr<tally::Report> openLayout(const QString& fileName);
    // Writes a layout to the temporary folder: the 5x3 layout with `parameters` as its list.
    static QString writeLayout(const QString& fileName, const QByteArray& parametersJson);
    static QString outputPath(const QString& fileName);

    // The tricks that a seat takes in a strain on an analysed board, as the fixture writes them.
    static int tricksOf(int board, int seat, int strain) { return (board + seat + strain) % 14; }
};

// Runs an outside tool and returns what it wrote to standard output; fails the test when it
// does not end with 0.
QString RunTool(const QString& program, const QStringList& arguments);
int PdfPageCount(const QString& pdf);
// The text of a PDF, every run of white space made one space.
QString PdfText(const QString& pdf);

} // namespace tmtest
