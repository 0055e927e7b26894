/*
 * Turns hand-record content into HTML, plain text, CSV, OpenDocument or Excel data, returned to
 * the caller as a string or bytes. HTML and text walk content.pages and keep the section headings
 * and page numbers; CSV and Excel take the rows of BoardTable over content.deals and have no
 * pages. The OpenDocument bytes are made from the HTML, so a change to the markup changes both.
 * The HTML of a board is put together by small helpers, from single hands and the analysis up to
 * the whole table.
 */
#include "reports/ReportDocuments.h"

#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/ScratchFolder.h"
#include "reports/HandRecordContent.h"
#include "reports/ReportErrors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <xlsxwriter.h>

namespace tally {

namespace {

QString esc(const QString& text) {
    return text.toHtmlEscaped();
}

// Gives one line per suit in index order. Holdings are escaped here, so the result is markup and
// must not go through esc() again, or its line breaks would show as text.
QString handHtml(const BoardDeal& deal, int seat, const HandRecordCaptions& captions) {
    QStringList lines;
    for (int suit = 0; suit < kSuits; ++suit)
        lines << kSuitSigns[suit] + QLatin1Char(' ') +
                     esc(HoldingText(deal.holdings[seat][suit], captions));
    return lines.join(QStringLiteral("<br>"));
}

QString analysisHtml(const DealAnalysis& analysis, const HandRecordCaptions& captions) {
    // The empty first cell stands over the seat names. The header lists the suits and then
    // notrump, so tricks[seat] has to hold its strains in that same order for the columns to
    // match.
    QString html = QStringLiteral("<table class=\"tricks\"><tr><td></td>");
    for (int suit = 0; suit < kSuits; ++suit)
        html += QStringLiteral("<td>%1</td>").arg(kSuitSigns[suit]);
    html += QStringLiteral("<td>%1</td><td>HCP</td></tr>").arg(esc(captions.notrump));
    for (int seat = 0; seat < kSeats; ++seat) {
        html += QStringLiteral("<tr><td>%1</td>").arg(esc(captions.seats[seat]));
        for (int strain = 0; strain < kStrains; ++strain)
            html += QStringLiteral("<td>%1</td>").arg(analysis.tricks[seat][strain]);
        html += QStringLiteral("<td>%1</td></tr>").arg(analysis.points[seat]);
    }
    return html + QStringLiteral("</table>");
}

// Lays the board out as a 3 by 3 table with seat 0 at the top, 1 on the right, 2 at the bottom and
// 3 on the left. The heading takes the top left corner and the analysis the bottom right; without
// an analysis that cell stays empty, so the row keeps its three cells.
QString boardHtml(const BoardDeal& deal, const HandRecordCaptions& captions) {
    const QString empty = QStringLiteral("<td></td>");
    const auto cell = [](const QString& inner) { return QStringLiteral("<td>%1</td>").arg(inner); };
    return QStringLiteral("<table class=\"board\">") + QStringLiteral("<tr>") +
           cell(QStringLiteral("<b>%1</b>").arg(esc(BoardHeading(deal, captions)))) +
           cell(handHtml(deal, 0, captions)) + empty + QStringLiteral("</tr><tr>") +
           cell(handHtml(deal, 3, captions)) + empty + cell(handHtml(deal, 1, captions)) +
           QStringLiteral("</tr><tr>") + empty + cell(handHtml(deal, 2, captions)) +
           cell(deal.analysis ? analysisHtml(*deal.analysis, captions) : QString()) +
           QStringLiteral("</tr></table>");
}

// Text without a comma, quote or line feed goes out bare. Otherwise it is wrapped in quotes and
// the inner quotes are doubled: A "B" becomes "A ""B""".
QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

} // namespace

QString HandRecordsHtml(const HandRecordContent& content) {
    const HandRecordCaptions& captions = content.captions;
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                                  "<title>%1</title></head><body>\n")
                       .arg(esc(captions.title.isEmpty() ? captions.reportTitle : captions.title));
    for (const ReportPage& page : content.pages) {
        // The three texts go into one arg() call, which fills the places in a single pass; with
        // chained calls a title containing %2 would be taken for a place to fill.
        html += QStringLiteral("<div class=\"page\"><h1>%1</h1><p>%2</p><h2>%3</h2>\n")
                    .arg(esc(captions.reportTitle), esc(captions.title),
                         esc(SectionHeading(page, captions)));
        for (const BoardDeal* deal : page.boards)
            html += boardHtml(*deal, captions) + QLatin1Char('\n');
        if (captions.showPageNumber)
            html += QStringLiteral("<p>%1 %2</p>").arg(esc(captions.page)).arg(page.number);
        html += QStringLiteral("</div>\n");
    }
    return html + QStringLiteral("</body></html>\n");
}

QString HandRecordsText(const HandRecordContent& content) {
    const HandRecordCaptions& captions = content.captions;
    QString text = captions.reportTitle + QLatin1Char('\n') + captions.title + QLatin1Char('\n');
    for (const ReportPage& page : content.pages) {
        text += QLatin1Char('\n') + SectionHeading(page, captions) + QLatin1Char('\n');
        for (const BoardDeal* deal : page.boards) {
            text += QLatin1Char('\n') + BoardHeading(*deal, captions) + QLatin1Char('\n');
            for (int seat = 0; seat < kSeats; ++seat) {
                QStringList suits;
                for (int suit = 0; suit < kSuits; ++suit)
                    suits << kSuitSigns[suit] + QLatin1Char(' ') +
                                 HoldingText(deal->holdings[seat][suit], captions);
                text += captions.seats[seat] + QLatin1String(": ") +
                        suits.join(QStringLiteral("  ")) + QLatin1Char('\n');
            }
        }
        if (captions.showPageNumber)
            text += QStringLiteral("\n%1 %2\n").arg(captions.page).arg(page.number);
    }
    return text;
}

QString HandRecordsCsv(const HandRecordContent& content) {
    QString csv;
    for (const QStringList& row : BoardTable(content.deals, content.captions)) {
        QStringList fields;
        for (const QString& field : row)
            fields << csvField(field);
        csv += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return csv;
}

QByteArray HandRecordsOdt(const HandRecordContent& content) {
    QTextDocument document;
    document.setHtml(HandRecordsHtml(content));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // "odf" names the output format, as a buffer has no file name whose suffix could tell it.
    QTextDocumentWriter writer(&buffer, "odf");
    if (!writer.write(&document))
        throw TmError(ReportError::EngineError,
                      QStringLiteral("The OpenDocument text was not made"),
                      QStringLiteral("HandRecordsOdt"));
    return buffer.data();
}

QByteArray HandRecordsXlsx(const HandRecordContent& content) {
    // The writer needs a file name; the workbook is made in a private folder and read back. The
    // folder lies in the program's private runtime folder, never in the temporary folder that
    // others may share, and the writer keeps its own scratch files there too.
    const ScratchFolder folder(QStringLiteral("tallymaker-report-"));
    const QString path = folder.filePath(QStringLiteral("report.xlsx"));
    const QByteArray nativePath = QFile::encodeName(path);
    const auto fail = [](const QString& what) {
        return TmError(ReportError::EngineError,
                       QStringLiteral("The Excel workbook was not made: %1").arg(what),
                       QStringLiteral("HandRecordsXlsx"));
    };
    if (!folder.isValid())
        throw fail(folder.errorString());
    // tmpdir is a plain writable char pointer, so the path needs a named array that outlives the
    // call; a pointer into a temporary would dangle.
    QByteArray scratch = QFile::encodeName(folder.path());
    lxw_workbook_options options{};
    options.tmpdir = scratch.data();
    lxw_workbook* workbook = workbook_new_opt(nativePath.constData(), &options);
    if (!workbook)
        throw fail(path);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    const std::vector<QStringList> table = BoardTable(content.deals, content.captions);
    for (size_t row = 0; row < table.size(); ++row)
        for (int column = 0; column < table[row].size(); ++column) {
            const QString& field = table[row][column];
            bool number = false;
            const int value = field.toInt(&number);
            // A cell becomes a number if the whole field reads as an integer, the row is not the
            // header and the column is a count. So "12" in a count column is written as the number
            // 12, while in another column it stays text; an empty field leaves the cell unwritten.
            if (number && row > 0 && IsBoardTableCount(column))
                worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr);
            else if (!field.isEmpty())
                worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column),
                                       field.toUtf8().constData(), nullptr);
        }
    // The finished file is written here, not by the calls above, and the workbook is freed with
    // it, so neither sheet nor workbook may be used after this line.
    if (const lxw_error error = workbook_close(workbook); error != LXW_NO_ERROR)
        throw fail(QString::fromUtf8(lxw_strerror(error)));
    QByteArray bytes;
    if (const auto failure = TryReadFile(path, bytes, Links::Refuse))
        throw fail(failure->reason());
    return bytes;
}

} // namespace tally
