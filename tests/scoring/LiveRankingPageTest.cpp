/*
 * Checks the HTML ranking page that cPublish writes: its exact bytes, the escaping and cutting of
 * names, how the file is replaced, and when a browser is asked to show it. Tests put pairs with
 * ready totals straight into the engine's collection, call PubliceerTussenstand and read the file
 * back, so no played results are needed. The browser and the desktop's window list are replaced by
 * objects of the fixture, which record page openings and supply window titles.
 */
#include "scoring/LiveRankingPage.h"
#include "common/FileHelpers.h"
#include "common/ProgramState.h"
#include "common/WindowTitles.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "scoring/Publish.h"
#include "session/ProvisioningFixture.h"
#include "support/FileSizeLimit.h"
#include "support/NoDataFolder.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHarness.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

class RecordingOpener final : public LiveRankingOpener {
public:
    void open(const QUrl& page) override { opened << page; }
    QList<QUrl> opened;
};

// A window handle is simply an index into titles, so a test changes the desktop by assigning the
// list. The walk stops as soon as the visitor returns false. The lists flag imitates a desktop
// that cannot tell which windows exist.
class TitledDesktop final : public DesktopWindows {
public:
    void enumerate(const std::function<bool(WindowHandle, intptr_t)>& visit,
                   intptr_t callerValue) const override {
        for (WindowHandle w = 0; w < WindowHandle(titles.size()); ++w)
            if (!visit(w, callerValue))
                return;
    }
    bool isVisible(WindowHandle) const override { return true; }
    QString title(WindowHandle w) const override { return titles[qsizetype(w)]; }
    bool listsWindows() const override { return lists; }
    QStringList titles;
    bool lists = true;
};

// A file that cannot be opened reads as empty, so a page that was never written fails the
// comparison with a golden page that has content.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Group 1 scores match points in two directions, group 2 IMPs with one winner.
class LiveRankingPage : public ::testing::Test, public tmtest::SessionFixture {
protected:
    void SetUp() override {
        session(SessionBuilder()
                    .mitchell(2)
                    .letter("A")
                    .group(1)
                    .scoringType(1)
                    .mitchell(2)
                    .letter("B")
                    .group(2)
                    .scoringType(2));
    }
    void pair(const char* key, int group, const char* direction, const QString& name, double total,
              double top, int boards) {
        cPairInfo info;
        info.Key = QString::fromLatin1(key);
        info.GroupId = int16_t(group);
        info.GroupDirection = QString::fromLatin1(direction);
        info.PairName = name;
        // The total goes in as an exact fraction: 11.1 becomes 111/10, not the double nearest to
        // it. PairScore is left alone here, since publishing fills it in.
        AddToPairTotal(info, ExactScore::hundredths(total));
        info.PairMaxImps = top;
        info.NbrOfBoards = int16_t(boards);
        engine.colPairs().add(info);
    }
    // The pairs are added with groups, directions and totals mixed, so the order on the page
    // cannot come from the order of adding. A3NS has no boards and a top of 0, which leaves
    // nothing to divide by for a percentage, and the name of A2NS has 44 characters, more than the
    // 40 of its column.
    void groups() {
        pair("B1", 2, "", "Eve - Fay", -3.46, 0, 6);
        pair("A3NS", 1, "NS", "Ike - Joe", 0, 0, 0); // played nothing yet
        pair("A1EW", 1, "EW", "Cid - Dee", 12, 20, 4);
        pair("A1NS", 1, "NS", "Ann - Bob", 11.1, 20, 4);
        pair("B2", 2, "", "Gus - Hal", 0, 0, 6);
        pair("A2NS", 1, "NS", "Christopher Montgomery - Alexandra Whitfield", 1.45, 20, 3);
        pair("B3", 2, "", "Kim - Lou", 5.04, 0, 6);
    }
    static QString pagePath() {
        return JoinPath(GetDataFolder(), QStringLiteral("Export/Liveranking.html"));
    }
    static QByteArray golden(const char* name) {
        return readBytes(tmtest::sourceDir() + "/tests/scoring/pages/" + name);
    }

    RecordingOpener opener;
    // Each install follows the object it refers to, because members are destroyed in reverse
    // order: the install goes first, while its opener or desktop still exists.
    const LiveRankingOpener::ScopedInstall m_opener{opener};
    TitledDesktop desktop;
    const DesktopWindows::ScopedInstall m_desktop{desktop};
    cPublish engine{OpenSession.SessionDatabase};
};

TEST_F(LiveRankingPage, PagesMatchTheirGoldenBytes) {
    engine.PubliceerTussenstand(false, false);
    EXPECT_EQ(readBytes(pagePath()), golden("empty.html"));

    groups();
    // The key packs the two arguments: 4 stands for the first and 2 for the second, so 6 sets
    // both. The same engine publishes all four pages in turn, so a total that grew with each
    // publication would show in the later ones.
    const std::map<int, const char*> pages = {
        {0, "groups-0.html"}, {2, "groups-2.html"}, {4, "groups-4.html"}, {6, "groups-6.html"}};
    for (const auto& [flags, file] : pages) {
        engine.PubliceerTussenstand(flags & 4, flags & 2);
        EXPECT_EQ(readBytes(pagePath()), golden(file)) << flags;
    }
    // Match points become a percentage of the top, 11.1 / 20 = 55.5, while the IMP pair keeps its
    // plain total.
    EXPECT_DOUBLE_EQ(engine.colPairs()["A1NS"].PairScore, 55.5);
    EXPECT_DOUBLE_EQ(engine.colPairs()["B1"].PairScore, -3.46);

    // Dutch writes a decimal comma, and the page has to follow the default locale. That locale is
    // global to the process, so it is set to English again before the check.
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    engine.PubliceerTussenstand(true, true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(readBytes(pagePath()), golden("groups-6-comma.html"));
}

// Two sections whose letters read alike each have a pair under the key "A1NS": each pair's line
// on the page shows its own name and value, and the value goes into its own pair.
// Without a data folder of the user's own, each way, the page is written and opened in a folder
// of this run's own, and nothing is made in the way's folders.
TEST_F(LiveRankingPage, WithoutADataFolderThePageIsKeptForTheRun) {
    groups();
    for (const tmtest::NoDataFolder& way : tmtest::NoDataFolders()) {
        SCOPED_TRACE(way.name);
        const tmtest::ScopedEnvironment data("XDG_DATA_HOME", way.shape());
        // One answer is queued for each way. The check after the loop that none is left shows that
        // the question was really asked each time.
        tmtest::prompts().answerMessage(PromptResult::Ok); // the data folder not used
        engine.PubliceerTussenstand(true, true);
        const QString page = KeptPlace(JoinPath(DataFolderName(), "Export/Liveranking.html"));
        EXPECT_TRUE(KeptForThisRunOnly(page)) << page.toStdString();
        EXPECT_EQ(readBytes(page), golden("groups-6.html"));
        // The desktop has no titles here, so each publication has to open the page. The assertion
        // comes first because last() may not be called on an empty list.
        ASSERT_FALSE(opener.opened.isEmpty());
        EXPECT_EQ(opener.opened.last(), QUrl::fromLocalFile(page));
        EXPECT_FALSE(QFileInfo::exists(DataFolderName() + "/Export"));
    }
    EXPECT_EQ(tmtest::prompts().pendingAnswers(), 0u);
}

// Both pairs share key, group and direction and differ just in SectionId, so a lookup by key alone
// would mix them up. With a top of 20, 11.1 gives 55.50 and 5 gives 25.00.
TEST_F(LiveRankingPage, PairsUnderOneKeyInTwoSectionsShowTheirOwnValues) {
    const struct {
        int16_t section;
        const char* name;
        double total;
        const char* shown;
    } pairs[] = {{1, "Ann - Bob", 11.1, "55.50"}, {2, "Kim - Lou", 5, "25.00"}};
    for (const auto& p : pairs) {
        cPairInfo info;
        info.SectionId = p.section;
        info.Key = QStringLiteral("A1NS");
        info.GroupId = 1;
        info.GroupDirection = QStringLiteral("NS");
        info.PairName = QString::fromLatin1(p.name);
        AddToPairTotal(info, ExactScore::hundredths(p.total));
        info.PairMaxImps = 20;
        info.NbrOfBoards = 4;
        engine.colPairs().add(info);
    }
    engine.PubliceerTussenstand(true, true);
    const QString page = QString::fromLatin1(readBytes(pagePath()));
    for (const auto& p : pairs) {
        // The name is escaped because it is put into a pattern, and the blanks after it are the
        // padding of the column. The captured group is the cell that follows the name, which holds
        // the score.
        const QRegularExpression line(QStringLiteral("<td>A1NS</td>\\s*<td>%1 *</td>\\s*<td>([^<]*)</td>")
                                          .arg(QRegularExpression::escape(p.name)));
        const QRegularExpressionMatch found = line.match(page);
        ASSERT_TRUE(found.hasMatch()) << p.name << "\n" << page.toStdString();
        EXPECT_EQ(found.captured(1), p.shown) << p.name;
        EXPECT_NEAR(engine.colPairs().at(p.section, "A1NS").PairScore,
                    QString(p.shown).toDouble(), 0.005)
            << p.name;
    }
}

TEST_F(LiveRankingPage, NamesCannotInjectMarkup) {
    const QStringList names = {
        "</td><script>alert(1)</script>",
        "A & B",
        QString(39, u'x') + "&" + "yyyyy",                 // the cut keeps the "&"
        QString::fromUtf8("\xc5\x81ukasz - \xc3\x89mile"), // "Ł" is not in the code page
        "O'Neil - \"Doc\" Lee",
    };
    // Totals fall from 40 by one for each name against a top of 100, so the rows rank in list
    // order and row i + 1 belongs to names[i].
    for (int i = 0; i < names.size(); ++i)
        pair(QByteArray("A" + QByteArray::number(i + 1) + "NS").constData(), 1, "NS", names[i],
             40 - i, 100, 1);
    engine.PubliceerTussenstand(true, true);

    const auto xpath = [](const QString& expression) {
        QProcess lint;
        lint.start("xmllint", {"--html", "--xpath", expression, pagePath()});
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a lambda that returns a string.
        EXPECT_TRUE(lint.waitForFinished());
        return QString::fromUtf8(lint.readAllStandardOutput()).trimmed();
    };
    // The page has one script element of its own; a name that got through as markup would make it
    // two.
    EXPECT_EQ(xpath("count(//script)"), "1");
    const QByteArray page = readBytes(pagePath());
    EXPECT_TRUE(page.contains("<td>&#321;ukasz - &#201;mile"));
    EXPECT_TRUE(page.contains("<td>O&#39;Neil - &quot;Doc&quot; Lee"));
    // The first row is the heading, so it is skipped. The parser turns references back into
    // characters, so the cell is compared with the raw name, cut to 40: the third name must end in
    // its "&", not in a piece of "&amp;".
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(xpath(QString("string((//tr[position()>1])[%1]/td[3])").arg(i + 1)),
                  names[i].leftJustified(40, u' ', true).trimmed())
            << i;
}

// The page names no character set: a browser may read it as UTF-8 or as the code page. Every
// character outside ASCII is a numeric reference, so both read the names as they are; the
// fixed lines stay as they were.
TEST_F(LiveRankingPage, AccentedNamesReadTheSameInEveryCharacterSet) {
    // The literal is split after \x91 because a hexadecimal escape takes in every hex digit that
    // follows, and the "a" of "and" is one.
    const QStringList names = {QString::fromUtf8("Zo\xc3\xab - \xc3\x91" "and\xc3\xba"),
                               QString::fromUtf8("\xc3\x89mile \xe2\x80\x93 \xe2\x82\xac"),
                               QString::fromUtf8("Fran\xc3\xa7oise & \xc5\x81ukasz")};
    for (int i = 0; i < names.size(); ++i)
        pair(QByteArray("A" + QByteArray::number(i + 1) + "NS").constData(), 1, "NS", names[i],
             40 - i, 100, 1);
    engine.PubliceerTussenstand(true, true);

    const QByteArray page = readBytes(pagePath());
    // Without the cast, a signed char would make bytes from 0x80 up negative, and they would pass
    // the comparison.
    EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](char c) { return uchar(c) < 0x80; }));
    EXPECT_TRUE(page.contains("<td>Zo&#235; - &#209;and&#250;"));
    EXPECT_TRUE(page.contains("<td>&#201;mile &#8211; &#8364;"));
    for (const char* charset : {"UTF-8", "windows-1252"}) {
        // The page as a browser reads it in that character set.
        const QString copy = tmtest::tempRoot() + "/read-as-" + charset + ".html";
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The declaration is put in front of the unchanged page, so the character set is the one
        // thing that differs between the two copies.
        file.write(QByteArray("<meta charset=\"") + charset + "\">" + page);
        file.close();
        for (int i = 0; i < names.size(); ++i) {
            QProcess lint;
            lint.start("xmllint",
                       {"--html", "--xpath",
                        QString("string((//tr[position()>1])[%1]/td[3])").arg(i + 1), copy});
            ASSERT_TRUE(lint.waitForFinished());
            EXPECT_EQ(QString::fromUtf8(lint.readAllStandardOutput()).trimmed(), names[i])
                << charset;
        }
    }
}

// A character outside the basic plane is two UTF-16 units: the cut at 40 characters keeps it
// whole or leaves it out, never half of it.
TEST_F(LiveRankingPage, NamesAreCutBetweenCharacters) {
    const QString clef = QString::fromUtf8("\xf0\x9d\x84\x9e"); // U+1D11E
    // The first name has its clef as the 40th character but as units 40 and 41, so a cut by units
    // would split it. The second has 39 characters in 40 units, so padding by units would add no
    // blank. The third loses exactly one clef.
    const QStringList names = {QString(39, u'x') + clef + "tail", QString(38, u'y') + clef,
                               clef.repeated(41)};
    const QStringList shown = {QString(39, u'x') + clef, QString(38, u'y') + clef,
                               clef.repeated(40)};
    for (int i = 0; i < names.size(); ++i)
        pair(QByteArray("A" + QByteArray::number(i + 1) + "NS").constData(), 1, "NS", names[i],
             40 - i, 100, 1);
    engine.PubliceerTussenstand(true, true);

    const QByteArray page = readBytes(pagePath());
    // 65533 is U+FFFD, the replacement character that half a surrogate pair can turn into.
    EXPECT_FALSE(page.contains("&#65533;"));
    QProcess lint;
    lint.start("xmllint", {"--html", "--xpath", "//tr[position()>1]/td[3]/text()", pagePath()});
    ASSERT_TRUE(lint.waitForFinished());
    QStringList cells = QString::fromUtf8(lint.readAllStandardOutput()).split('\n');
    cells.removeAll(QString());
    ASSERT_EQ(cells.size(), shown.size());
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_EQ(cells[i].trimmed(), shown[i]) << i;
    // The second name is 39 characters: one blank pads it to the column.
    EXPECT_TRUE(page.contains(QByteArray(38, 'y') + "&#119070; </td>"));
}

TEST_F(LiveRankingPage, AReaderNeverSeesAHalfWrittenPage) {
    groups();
    engine.PubliceerTussenstand(true, true);
    const QString stop = tmtest::tempRoot() + "/stop";
    QProcess reader;
    // The shell reads the end of the page over and over until the stop file exists, and reports
    // "torn" once the closing tag is missing. Nine bytes hold the seven of "</HTML>" and a line
    // end of up to two. The word "reader" fills $0, so the stop file is $1 and the page $2.
    reader.start("sh", {"-c",
                        "echo ready; while [ ! -e \"$1\" ]; do "
                        "tail -c 9 \"$2\" | grep -q '</HTML>' || { echo torn; exit 1; }; "
                        "done; echo done",
                        "reader", stop, pagePath()});
    // Waiting for "ready" makes sure the shell is running before the page is rewritten. The page
    // was published once before that, so the reader finds a file from its first pass.
    ASSERT_TRUE(reader.waitForReadyRead());
    for (int i = 0; i < 300 && reader.state() == QProcess::Running; ++i)
        engine.PubliceerTussenstand(i % 2, true);
    tmtest::writeTextFile(stop, {});
    ASSERT_TRUE(reader.waitForFinished());
    // The first output line is "ready", so the verdict is at index 1; value() gives an empty
    // string if it is absent, which fails the comparison.
    EXPECT_EQ(QString::fromLatin1(reader.readAllStandardOutput()).split('\n').value(1), "done");
}

TEST_F(LiveRankingPage, AFailedWriteKeepsThePreviousPageAndReachesTheCaller) {
    groups();
    engine.PubliceerTussenstand(true, true);
    const QByteArray before = readBytes(pagePath());
    {
        // A page may grow no larger than its head: the write comes back short, as on a full disk.
        const tmtest::FileSizeLimit limit(512);
        // The arguments differ from those of the first publication, and the old bytes must survive
        // the failure. The limit ends with the block, before the page is read again.
        EXPECT_THROW(engine.PubliceerTussenstand(false, false), TmError);
    }
    EXPECT_EQ(readBytes(pagePath()), before);
}

// The page opens whenever no window shows it, so again after the director closed the browser;
// where the desktop's windows cannot be listed, once per run.
TEST_F(LiveRankingPage, ThePageIsOpenedWheneverNoWindowShowsIt) {
    desktop.titles = {"Editor", "Club - Current Ranking - Browser"};
    engine.PubliceerTussenstand(true, true);
    EXPECT_TRUE(opener.opened.isEmpty());

    // The same words in lower case do not count as the page's window, so the title is matched with
    // regard to case and the page opens.
    desktop.titles = {"club - current ranking - browser"};
    engine.PubliceerTussenstand(true, true);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(pagePath()));

    desktop.titles = {"Current Ranking - Browser"};
    engine.PubliceerTussenstand(true, true);
    EXPECT_EQ(opener.opened.size(), 1);

    desktop.titles.clear(); // the browser was closed
    engine.PubliceerTussenstand(true, true);
    EXPECT_EQ(opener.opened.size(), 2);
    EXPECT_TRUE(ProgramStatus.VisibleWindowTitles.empty());

    // The page was already opened in this run, so an unlistable desktop must not lead to a third
    // opening.
    desktop.lists = false;
    engine.PubliceerTussenstand(true, true);
    EXPECT_EQ(opener.opened.size(), 2);
}

} // namespace
