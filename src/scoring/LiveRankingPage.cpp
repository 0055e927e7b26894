#include "scoring/LiveRankingPage.h"

#include "common/FileHelpers.h"
#include "common/ProgramState.h"
#include "common/WindowTitles.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/Paths.h"
#include "platform/ProcessState.h"
#include "scoring/LiveRankingPageWriter.h"
#include "scoring/Publish.h"

#include <QDesktopServices>
#include <algorithm>

namespace tally {

namespace {

const QString kTitle = QStringLiteral("Current Ranking");

class DesktopOpener final : public LiveRankingOpener {
public:
    void open(const QUrl& page) override { QDesktopServices::openUrl(page); }
};

// Where the desktop's windows cannot be listed, the title rule alone would open a new browser
// window at every publication: there the page is opened once per program run.
bool pageOpened = false;
const ProcessState::Registration resetOpened([] { pageOpened = false; });

// True when a visible window's title shows the page already.
bool PageShownInWindow() {
    ProgramStatus.VisibleWindowTitles.assign(1, QString());
    ProgramStatus.VisibleWindowTitleCount = 0;
    DesktopWindows::current().enumerate(EnumVisibleWindowsProc, 0);
    bool shown = false;
    for (size_t i = 1; i < ProgramStatus.VisibleWindowTitles.size() && !shown; ++i)
        shown = ProgramStatus.VisibleWindowTitles[i].contains(kTitle);
    ProgramStatus.VisibleWindowTitles.clear();
    ProgramStatus.VisibleWindowTitleCount = 0;
    return shown;
}

} // namespace

LiveRankingOpener& LiveRankingOpener::fallback() {
    static DesktopOpener opener;
    return opener;
}

void cPublish::PubliceerTussenstand(bool showPercentage, bool showBoards) {
    m_exportFolder = KeptPlace(JoinPath(DataFolderName(), QStringLiteral("Export")));
    // Below the data folder the director chose, which may be a link of theirs.
    if (MakeFolderPath(m_exportFolder, 0777, Links::Follow))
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
    LiveRankingPageWriter page(title);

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
            // In the order of the ranks, which the app shows.
            std::vector<cPairInfo> ranked(byDirection.begin() + qsizetype(from),
                                          byDirection.begin() + qsizetype(to));
            std::stable_sort(ranked.begin(), ranked.end(), RanksAhead);
            WriteRankingTable(QString::number(current) + byDirection[from].GroupDirection, ranked,
                              page, showPercentage, showBoards);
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
        cPairInfo& pair = m_pairs.at(sorted.SectionId, sorted.Key);
        // A match-point pair without a top keeps the value it had.
        const bool keepsValue = m_scoreMethod == 1 && pair.PairMaxImps == 0;
        if (!keepsValue && !SetRankingValue(pair, m_scoreMethod))
            continue;
        groupPairs.push_back(pair);
    }
    if (current != 0)
        writeGroup();
    page.save(path);
}

void cPublish::WriteRankingTable(const QString& label, const std::vector<cPairInfo>& pairs,
                                 LiveRankingPageWriter& page, bool showPercentage,
                                 bool showBoards) const {
    page.addTable(label, pairs, m_scoreMethod, showPercentage, showBoards);
}

} // namespace tally
