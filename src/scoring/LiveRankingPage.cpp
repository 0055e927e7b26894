#include "scoring/LiveRankingPage.h"

#include "common/FileHelpers.h"
#include "common/NumberPicture.h"
#include "common/ProgramState.h"
#include "common/WindowTitles.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/ProcessState.h"
#include "platform/SafeFileWrite.h"
#include "scoring/Publish.h"

#include <QDesktopServices>
#include <QDir>
#include <algorithm>

namespace tally {

namespace {

const QString kTitle = QStringLiteral("Current Ranking");
constexpr int kNameWidth = 40;

class DesktopOpener final : public LiveRankingOpener {
public:
    void open(const QUrl& page) override { QDesktopServices::openUrl(page); }
};

// Where the desktop's windows cannot be listed, the title rule alone would open a new browser
// window at every publication: there the page is opened once per program run.
bool pageOpened = false;
const ProcessState::Registration resetOpened([] { pageOpened = false; });

// Text from the session made safe for the page: markup characters become entities, and a
// character the code page lacks becomes a numeric reference, so the bytes read back as written.
QString HtmlText(const QString& text) {
    QString safe;
    safe.reserve(text.size());
    for (const char32_t code : text.toUcs4()) {
        switch (code) {
        case U'&':
            safe += QStringLiteral("&amp;");
            break;
        case U'<':
            safe += QStringLiteral("&lt;");
            break;
        case U'>':
            safe += QStringLiteral("&gt;");
            break;
        case U'"':
            safe += QStringLiteral("&quot;");
            break;
        case U'\'':
            safe += QStringLiteral("&#39;");
            break;
        default: {
            const QString character = QString::fromUcs4(&code, 1);
            safe += FitsCp1252(character) ? character : QStringLiteral("&#%1;").arg(uint(code));
        }
        }
    }
    return safe;
}

QString Cell(const QString& content) {
    return QStringLiteral("<td>") + content + QStringLiteral("</td>");
}

// True when a visible window's title shows the page already.
bool PageShownInWindow() {
    Program.VisibleWindowTitles.assign(1, QString());
    Program.VisibleWindowTitleCount = 0;
    DesktopWindows::current().enumerate(EnumVisibleWindowsProc, 0);
    bool shown = false;
    for (size_t i = 1; i < Program.VisibleWindowTitles.size() && !shown; ++i)
        shown = Program.VisibleWindowTitles[i].contains(kTitle);
    Program.VisibleWindowTitles.clear();
    Program.VisibleWindowTitleCount = 0;
    return shown;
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

LiveRankingOpener& LiveRankingOpener::fallback() {
    static DesktopOpener opener;
    return opener;
}

void cPublish::PubliceerTussenstand(bool showPercentage, bool showBoards) {
    m_exportFolder = JoinPath(GetDataFolder(), QStringLiteral("Export"));
    if (!QDir().mkpath(m_exportFolder))
        throw TmError(ErrorNumber::PathNotFound,
                      QStringLiteral("Cannot create the folder ") + m_exportFolder,
                      QStringLiteral("PubliceerTussenstand"));
    const QString page = JoinPath(m_exportFolder, QStringLiteral("Liveranking.html"));
    WriteLiveRankingPage(page, kTitle, showPercentage, showBoards);
    if (PageShownInWindow() || (pageOpened && !DesktopWindows::current().listsWindows()))
        return;
    pageOpened = true;
    LiveRankingOpener::current().open(QUrl::fromLocalFile(page));
}

void cPublish::WriteLiveRankingPage(const QString& path, const QString& title, bool showPercentage,
                                    bool showBoards) {
    QStringList lines = {
        QStringLiteral("<SCRIPT Language=\"JavaScript\">"),
        QStringLiteral("function scrollbegin()"),
        QStringLiteral("{"),
        QStringLiteral("nPauseBegin = 15000;"),
        QStringLiteral("nPauseEnd = 15000;"),
        QStringLiteral("setTimeout(\"initScrolldown()\", nPauseBegin);"),
        QStringLiteral("}"),
        QStringLiteral("function scrolling(){"),
        QStringLiteral("window.scrollBy(1, 1);"),
        QStringLiteral("var pageHeight = document.body.scrollHeight;"),
        QStringLiteral("var browserHeight = document.body.clientHeight;"),
        QStringLiteral("var pagePosition = document.body.scrollTop;"),
        QStringLiteral("if (pagePosition + browserHeight >= pageHeight) {"),
        QStringLiteral("setTimeout(\"scrollend()\", nPauseEnd)"),
        QStringLiteral("}"),
        QStringLiteral("}"),
        QStringLiteral("function initScrolldown() {"),
        QStringLiteral("setInterval(\"scrolling()\",30);"),
        QStringLiteral("}"),
        QStringLiteral("function scrollend() {"),
        QStringLiteral("window.location.reload()"),
        QStringLiteral("}"),
        QStringLiteral("</SCRIPT>"),
        QStringLiteral("<HTML>"),
        QStringLiteral("<HEAD>"),
        QStringLiteral("<TITLE>") + title + QStringLiteral("</TITLE>"),
        QStringLiteral("<style>"),
        QStringLiteral("body, td {"),
        QStringLiteral("font-family: Arial;"),
        QStringLiteral("font-size: 24px;"),
        QStringLiteral("}"),
        QStringLiteral("h1 {"),
        QStringLiteral("font-size: 48px;"),
        QStringLiteral("font-weight: bold;"),
        QStringLiteral("padding-top: 14px;"),
        QStringLiteral("}"),
        QStringLiteral("h2 {"),
        QStringLiteral("font-size: 34px;"),
        QStringLiteral("font-weight: bold;"),
        QStringLiteral("padding-top: 14px;"),
        QStringLiteral("}"),
        QStringLiteral("</style>"),
        QStringLiteral("</HEAD>"),
        QStringLiteral("<BODY onload=\"scrollbegin()\" leftmargin=100>"),
        QStringLiteral("<h1>") + title + QStringLiteral("</h1>"),
    };

    // Each pair's ranking value goes into the engine's own pair, where the app items read it.
    int16_t current = 0;
    std::vector<cPairInfo> groupPairs;
    const auto writeGroup = [&] {
        const std::vector<cPairInfo> byDirection =
            SortItemCollection(groupPairs, QStringLiteral("GroupDirection"), false, false);
        size_t from = 0;
        while (from < byDirection.size()) {
            size_t to = from;
            while (to < byDirection.size() &&
                   byDirection[to].GroupDirection == byDirection[from].GroupDirection)
                ++to;
            const std::vector<cPairInfo> ranked = SortItemCollection(
                {byDirection.begin() + qsizetype(from), byDirection.begin() + qsizetype(to)},
                QStringLiteral("PairScore"), true, false);
            WriteRankingTable(QString::number(current) + byDirection[from].GroupDirection, ranked,
                              lines, showPercentage, showBoards);
            from = to;
        }
    };
    for (const cPairInfo& sorted :
         SortItemCollection(m_pairs.items(), QStringLiteral("GroupId"), false, true)) {
        if (sorted.GroupId != current) {
            if (current != 0)
                writeGroup();
            current = sorted.GroupId;
            m_scoreMethod = GetScoreMethodForGroup(current);
            groupPairs.clear();
        }
        cPairInfo& pair = m_pairs[sorted.Key];
        if (m_scoreMethod == 1) {
            if (pair.PairMaxImps != 0)
                pair.PairScore = pair.PairIMPS / pair.PairMaxImps * 100;
        } else if (m_scoreMethod >= 2 && m_scoreMethod <= 4) {
            pair.PairScore = pair.PairIMPS;
        } else {
            continue;
        }
        groupPairs.push_back(pair);
    }
    if (current != 0)
        writeGroup();
    lines << QStringLiteral("<br/><br/>") << QStringLiteral("<b><font size=2>")
          << QStringLiteral("</font>") << QStringLiteral("</BODY>") << QStringLiteral("</HTML>");

    // Written beside the page and renamed over it: a browser reloading meanwhile reads the
    // previous page whole, and a failed write keeps it.
    WriteFileSafely(path, ToCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                    QStringLiteral("WriteLiveRankingPage"));
}

void cPublish::WriteRankingTable(const QString& label, const std::vector<cPairInfo>& pairs,
                                 QStringList& lines, bool showPercentage, bool showBoards) const {
    lines << QStringLiteral("<h2>Group: ") + HtmlText(label)
          << QStringLiteral("<table border=0 width=100%>") << QStringLiteral("<tr>")
          << QStringLiteral("<td width=100px><b>Rank</b></td>")
          << QStringLiteral("<td width=100px><b>Nr</b></td>")
          << QStringLiteral("<td width=100px><b>Pair</b></td>");
    if (showPercentage) {
        const QString heading = m_scoreMethod == 1   ? QStringLiteral("%")
                                : m_scoreMethod == 2 ? QStringLiteral("IMP")
                                                     : QStringLiteral("X-IMP");
        lines << QStringLiteral("<td width=100px><b>") + heading + QStringLiteral("</b></td>");
    }
    if (showBoards)
        lines << QStringLiteral("<td width=100px><b>Boards</b></td>");
    lines << QStringLiteral("</tr>");

    int row = 0;
    for (const cPairInfo& pair : pairs) {
        lines << QStringLiteral("<tr>") << Cell(QString::number(++row)) << Cell(HtmlText(pair.Key))
              << Cell(HtmlText(NameColumn(pair.PairName)));
        const bool matchPoints = m_scoreMethod == 1;
        const bool scored =
            matchPoints ? pair.PairScore > 0 : m_scoreMethod >= 2 && m_scoreMethod <= 4;
        if (scored && showPercentage)
            lines << Cell(FormatNumberPicture(
                pair.PairScore, matchPoints ? QStringLiteral("#00.00") : QStringLiteral("#0.0")));
        if (scored && showBoards)
            lines << Cell(QString::number(pair.NbrOfBoards));
        lines << QStringLiteral("</tr>");
    }
    lines << QStringLiteral("</table>") << QStringLiteral("<br><br>");
}

} // namespace tally
