/*
 * Builds a two-page options dialog in code, fills its check boxes from the stored settings and
 * writes them back when OK is clicked. One integer carries the three live-ranking boxes as bit
 * flags, while the analysis box has a setting of its own. Changing tabs swaps the visible frame,
 * and clicking the live-ranking box enables or greys out the two boxes that depend on it. The
 * analysis itself is a function handed in by the caller, run from a button independently of OK and
 * Cancel.
 */
#include "scoring/ReportSessionDialog.h"

#include "common/DialogHelpers.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "platform/PromptService.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <utility>

namespace tally {

namespace {

// Bits of the one live-ranking setting, separate powers of two so that each can be tested alone:
// the page with percentages but without board counts is 1 + 4 = 5.
constexpr int kLivePage = 1;
constexpr int kBoardsColumn = 2;
constexpr int kPercentages = 4;

// The control becomes a child of the given parent, so Qt deletes it along with the dialog and the
// member pointers never need deleting.
template <typename Control> Control* Made(QWidget* parent, const char* name, int textId) {
    auto* control = Named(new Control(parent), QLatin1String(name));
    TagCaption(control, textId);
    return control;
}

} // namespace

frmReportSession::frmReportSession(Analysis analyse, QWidget* owner)
    : QDialog(owner), m_analysis(std::move(analyse)), m_tabs(new QTabBar(this)) {
    setObjectName(QStringLiteral("frmReportSession"));
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    // Frame 0 belongs to the first tab and frame 1 to the second, so the addTab calls below must
    // keep the same order.
    for (int i = 0; i < 2; ++i) {
        m_frames[i] = new QWidget(this);
        m_frames[i]->setObjectName(QStringLiteral("fraOptions_%1").arg(i));
    }
    m_enableLiveRanking = Made<QCheckBox>(m_frames[0], "chkEnableLiveRanking", 1618);
    m_showNumberOfBoards = Made<QCheckBox>(m_frames[0], "chkShowNumberOfBoards", 1619);
    m_showPercentages = Made<QCheckBox>(m_frames[0], "chkShowPercentages", 1620);
    m_analyse = Made<QCheckBox>(m_frames[1], "chkAnalyse", 1634);
    m_analyseNow = Made<QPushButton>(m_frames[1], "cmdAnalyseHandrecord", 1635);
    m_ok = Made<QPushButton>(this, "cmdClose", 5);
    m_cancel = Made<QPushButton>(this, "cmdCancel", 6);
    LocalizeControls(this);
    setWindowTitle(RemoveAccelerator(GetText(252)));
    m_tabs->addTab(GetText(1617));
    m_tabs->addTab(GetText(2489));

    auto* liveLayout = new QVBoxLayout(m_frames[0]);
    liveLayout->addWidget(m_enableLiveRanking);
    liveLayout->addWidget(m_showNumberOfBoards);
    liveLayout->addWidget(m_showPercentages);
    auto* analysisLayout = new QVBoxLayout(m_frames[1]);
    analysisLayout->addWidget(m_analyse);
    analysisLayout->addWidget(m_analyseNow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_frames[0]);
    layout->addWidget(m_frames[1]);
    layout->addLayout(buttons);
    m_ok->setDefault(true);

    const int flags = GetEnableLiveRanking();
    m_enableLiveRanking->setChecked(flags & kLivePage);
    m_showNumberOfBoards->setChecked(flags & kBoardsColumn);
    m_showPercentages->setChecked(flags & kPercentages);
    // setChecked does not emit clicked, the signal connected below, so the dependent boxes get
    // their starting state from this direct call.
    enableLiveRankingOptions();
    m_analyse->setChecked(GetAnalyseNewHandrecord());
    m_tabs->setCurrentIndex(0);
    ShowTabFrame(m_tabs, {m_frames[0], m_frames[1]});

    connect(m_tabs, &QTabBar::currentChanged, this, [this] {
        ShowTabFrame(m_tabs, {m_frames[0], m_frames[1]});
    });
    connect(m_enableLiveRanking, &QCheckBox::clicked, this,
            &frmReportSession::enableLiveRankingOptions);
    connect(m_analyseNow, &QPushButton::clicked, this, &frmReportSession::analyseNow);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        save();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmReportSession::enableLiveRankingOptions() {
    const bool enabled = m_enableLiveRanking->isChecked();
    m_showNumberOfBoards->setEnabled(enabled);
    m_showPercentages->setEnabled(enabled);
}

void frmReportSession::analyseNow() {
    // Disabled until the analysis has returned and its message is dismissed, so that a second
    // click cannot start another run meanwhile.
    m_analyseNow->setEnabled(false);
    QString message;
    m_analysis(message);
    if (!message.isEmpty())
        MsgBox(message, PromptButtons::Ok, PromptIcon::Information);
    m_analyseNow->setEnabled(true);
}

// A ticked box counts even while it is disabled: the director's choice of columns survives
// switching the page off and on.
void frmReportSession::save() {
    // The bits are distinct, so adding them equals a bitwise or. With the page off and both
    // columns ticked the sum is 2 + 4 = 6, and the next opening shows both ticks, greyed out.
    const int flags = (m_enableLiveRanking->isChecked() ? kLivePage : 0) +
                      (m_showNumberOfBoards->isChecked() ? kBoardsColumn : 0) +
                      (m_showPercentages->isChecked() ? kPercentages : 0);
    SaveSetting(SettingKeys::EnableLiveRanking, flags);
    SaveSetting(SettingKeys::AnalyseNewHandrecord, m_analyse->isChecked());
}

} // namespace tally
