#include "scoring/LiveRankingPageWriter.h"

#include "common/NumberPicture.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/SafeFileWrite.h"

#include <algorithm>

namespace tally {

namespace {

const QString kFrame = QStringLiteral(":/liveranking/Liveranking.html");
const QString kTitleMark = QStringLiteral("{title}");
const QString kTablesMark = QStringLiteral("{rankings}");
constexpr int kNameWidth = 40;

// The page's fixed lines; the line holding only the tables mark stands for the tables.
QStringList FrameLines() {
    QByteArray frame;
    if (const auto failure = TryReadFile(kFrame, frame, Links::Refuse))
        throw TmError(ErrorNumber::FileNotFound,
                      QStringLiteral("Cannot read %1: %2").arg(kFrame, failure->reason()),
                      QStringLiteral("WriteLiveRankingPage"));
    QStringList lines = QString::fromUtf8(frame).remove(u'\r').split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Text from the session made safe for the page: markup characters become entities, and every
// character outside ASCII a numeric reference. The page names no character set, so its bytes
// must read the same whichever one a browser assumes.
QString HtmlText(const QString& text) {
    QString safe;
    safe.reserve(text.size());
    for (const char32_t code : text.toUcs4()) {
        if (code == U'\'')
            safe += QStringLiteral("&#39;");
        else if (code < 0x80)
            safe += QString(QChar(code)).toHtmlEscaped(); // &, <, > and "
        else
            safe += QStringLiteral("&#%1;").arg(uint(code));
    }
    return safe;
}

QString Cell(const QString& content) {
    return QStringLiteral("<td>") + content + QStringLiteral("</td>");
}

// The name padded with blanks or cut to the column's width in characters, never inside one: a
// character outside the basic plane is two UTF-16 units.
QString NameColumn(const QString& name) {
    const QList<uint> codes = name.toUcs4();
    const qsizetype kept = std::min<qsizetype>(codes.size(), kNameWidth);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()), kept) +
           QString(kNameWidth - kept, u' ');
}

} // namespace

void LiveRankingPageWriter::addTable(const QString& label, const std::vector<cPairInfo>& pairs,
                                     int16_t scoreMethod, bool showPercentage, bool showBoards) {
    m_tables << QStringLiteral("<h2>Group: ") + HtmlText(label)
             << QStringLiteral("<table border=0 width=100%>") << QStringLiteral("<tr>")
             << QStringLiteral("<td width=100px><b>Rank</b></td>")
             << QStringLiteral("<td width=100px><b>Nr</b></td>")
             << QStringLiteral("<td width=100px><b>Pair</b></td>");
    if (showPercentage) {
        const QString heading = scoreMethod == 1   ? QStringLiteral("%")
                                : scoreMethod == 2 ? QStringLiteral("IMP")
                                                   : QStringLiteral("X-IMP");
        m_tables << QStringLiteral("<td width=100px><b>") + heading + QStringLiteral("</b></td>");
    }
    if (showBoards)
        m_tables << QStringLiteral("<td width=100px><b>Boards</b></td>");
    m_tables << QStringLiteral("</tr>");

    const bool matchPoints = scoreMethod == 1;
    int row = 0;
    for (const cPairInfo& pair : pairs) {
        m_tables << QStringLiteral("<tr>") << Cell(QString::number(++row))
                 << Cell(HtmlText(pair.Key)) << Cell(HtmlText(NameColumn(pair.PairName)));
        const bool scored = matchPoints ? pair.PairScore > 0 : scoreMethod >= 2 && scoreMethod <= 4;
        if (scored && showPercentage)
            m_tables << Cell(FormatNumberPicture(
                pair.PairScore, matchPoints ? QStringLiteral("#00.00") : QStringLiteral("#0.0")));
        if (scored && showBoards)
            m_tables << Cell(QString::number(pair.NbrOfBoards));
        m_tables << QStringLiteral("</tr>");
    }
    m_tables << QStringLiteral("</table>") << QStringLiteral("<br><br>");
}

QStringList LiveRankingPageWriter::lines() const {
    QStringList page;
    for (const QString& line : FrameLines()) {
        if (line == kTablesMark)
            page << m_tables;
        else
            page << QString(line).replace(kTitleMark, m_title);
    }
    return page;
}

void LiveRankingPageWriter::save(const QString& path) const {
    WriteFileSafely(path, ToCp1252(lines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                    QStringLiteral("WriteLiveRankingPage"));
}

} // namespace tally
