/*
 * Builds a tabbed dialog for the terminals' options, fills it from the stored settings, a profile
 * file or the session database, and writes it back. TerminalOptionControls holds the widgets by
 * settings key, and loops over the option catalogue move the values. The source choice drives
 * loading: its toggle runs optSettings_Click, which loads settings or a profile and, for the
 * scoring program, lays the session's values over them and locks them. Options.ProfileIniData
 * holds the profile in memory with its file name, and m_profileSnapshot is compared with the
 * controls to find unsaved changes.
 */
#include "options/frmOptionsTallymaker.h"

#include "common/DialogHelpers.h"
#include "common/FileHelpers.h"
#include "common/IniFile.h"
#include "common/Log.h"
#include "common/SessionSettingsSource.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "options/FormLoadStep.h"
#include "options/OptionsState.h"
#include "options/TerminalOptionControls.h"
#include "options/frmNameSettings.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/PromptService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QVBoxLayout>
#include <array>

namespace tally {

namespace {

const QString kForm = QStringLiteral("frmOptionsTallymaker");
// The columns of frames on each page.
constexpr int kPageColumns = 3;
const QString kProfileExtension = QStringLiteral(".cfg");
// The characters a profile name cannot hold.
const QString kForbiddenNameCharacters = QStringLiteral("/\\|<>:*?\"");
// Keys discarded in the profile list.
const QString kForbiddenListKeys = QStringLiteral("/\\*|:\">.<?");

QString textWithout(int id) {
    return RemoveAccelerator(GetText(id));
}

// Discards the characters that no profile name holds.
class ProfileKeyFilter final : public QObject {
public:
    using QObject::QObject;
    // Returning true ends the event, so the list's search by typed letters does not see a
    // forbidden character. Keys without text, such as the arrows, pass through.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const QString text = static_cast<QKeyEvent*>(event)->text();
        return text.size() == 1 && kForbiddenListKeys.contains(text);
    }
};

// The letters shown for clubs, diamonds, hearts, spades and no trump.
const SettingKey* const kSuitCharacters[] = {
    &SettingKeys::ClubsCharacter, &SettingKeys::DiamondsCharacter, &SettingKeys::HeartsCharacter,
    &SettingKeys::SpadesCharacter, &SettingKeys::NoTrumpCharacter};
// The recording options: bidding, play, validation of the play, the hands.
const SettingKey* const kRecordingOptions[] = {
    &SettingKeys::RecordBidding, &SettingKeys::RecordPlay, &SettingKeys::ValidateRecording,
    &SettingKeys::ShowHands};

// A new control of that name at the end of `parent`'s layout.
template <typename Control> Control* placed(QWidget* parent, const QString& name) {
    // The parent must already have a layout, since the control is added to it at once. The order
    // of calls is thus the order within the parent.
    auto* control = Named(new Control(parent), name);
    parent->layout()->addWidget(control);
    return control;
}

// Typing stops at `length` characters; text set by the program is taken whole, so that a
// stored value out of range is shown as it is and refused by the save.
void limitTyping(QLineEdit* box, int length) {
    // With a length of 2 the pattern is ^.{0,2}$: a third typed character makes the text invalid
    // and QLineEdit refuses it. The box owns the validator.
    box->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^.{0,%1}$").arg(length)), box));
}

} // namespace

frmOptionsTallymaker::frmOptionsTallymaker(QWidget* owner) : QDialog(owner) {
    setObjectName(kForm);
    loadForm();
}

frmOptionsTallymaker::~frmOptionsTallymaker() = default;

// ---------------------------------------------------------------------------------------------
// Controls.

QButtonGroup* frmOptionsTallymaker::makeGroup(QWidget* parent, const QString& name,
                                              std::initializer_list<int> textIds) {
    // The group is owned by the dialog, the buttons by their parent. Ids follow the order of
    // textIds from 0, so {1500, 1499} gives button 0 text 1500 and button 1 text 1499; code that
    // asks for a button by number depends on that order. A text id of 0 leaves the button without
    // a caption.
    auto* group = new QButtonGroup(this);
    group->setObjectName(name);
    int index = 0;
    for (const int textId : textIds) {
        auto* button = new QRadioButton(parent);
        button->setObjectName(QStringLiteral("%1_%2").arg(name).arg(index));
        if (textId > 0)
            TagCaption(button, textId);
        group->addButton(button, index++);
        parent->layout()->addWidget(button);
    }
    return group;
}

// The control of a terminal option, of the kind and name the catalogue gives it; `textIds`:
// a check box's caption, or one for each button of a group.
void frmOptionsTallymaker::addOption(QWidget* parent, const SettingKey& key,
                                     std::initializer_list<int> textIds) {
    const TerminalOption& option = TerminalOptionOf(key);
    const QString name = option.controlName();
    switch (option.widget) {
    case OptionWidget::Check:
    // A rule option registers just its check box here; the list of rules beside it is handed over
    // separately through setRuleList. Both kinds need one caption id from the caller.
    case OptionWidget::Rule: {
        auto* box = placed<QCheckBox>(parent, name);
        TagCaption(box, *textIds.begin());
        m_controls.add(key, box);
        return;
    }
    case OptionWidget::List:
    case OptionWidget::NumberList:
    case OptionWidget::TextList:
        m_controls.add(key, placed<QComboBox>(parent, name));
        return;
    case OptionWidget::Text:
    case OptionWidget::Number:
        m_controls.add(key, placed<QLineEdit>(parent, name));
        return;
    case OptionWidget::Group:
        // One caption for each choice, so that the button ids run from 0 to choices - 1.
        Q_ASSERT(static_cast<int>(textIds.size()) == option.choices);
        m_controls.add(key, makeGroup(parent, name, textIds));
        return;
    }
}

void frmOptionsTallymaker::buildControls() {
    namespace K = SettingKeys;
    // A frame gets its layout before it is returned, because placed and makeGroup add to the
    // layout of the parent they are given.
    const auto frame = [](QWidget* parent, const char* name, int textId) {
        auto* box = placed<QGroupBox>(parent, QLatin1String(name));
        if (textId > 0)
            TagCaption(box, textId);
        box->setLayout(new QVBoxLayout);
        return box;
    };
    const auto label = [](QWidget* parent, const char* name, int textId) {
        auto* caption = placed<QLabel>(parent, QLatin1String(name));
        TagCaption(caption, textId);
        return caption;
    };
    // Three columns of frames side by side: stacked higher, a page would not fit a laptop's
    // screen, whose width has room to spare.
    const auto columns = [](QWidget* page, int row) {
        // The cast holds because both pages are given a QGridLayout below. The first page asks for
        // row 1, as its row 0 carries the source choice across all columns; the second page starts
        // at row 0.
        auto* grid = static_cast<QGridLayout*>(page->layout());
        std::array<QWidget*, kPageColumns> all{};
        for (int column = 0; column < kPageColumns; ++column) {
            all[column] = new QWidget(page);
            auto* stack = new QVBoxLayout(all[column]);
            stack->setContentsMargins(0, 0, 0, 0);
            grid->addWidget(all[column], row, column, Qt::AlignTop);
        }
        return all;
    };

    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    m_tabs->addTab(QString());
    m_tabs->addTab(QStringLiteral("Tallymaker II"));
    layout->addWidget(m_tabs);
    for (int index = 0; index < 2; ++index) {
        auto* page = new QGroupBox(this);
        page->setObjectName(QStringLiteral("fraOptions_%1").arg(index));
        page->setLayout(new QGridLayout);
        m_pages.append(page);
    }
    layout->addLayout(StackTabFrames(m_pages));
    m_pages[1]->setProperty("title", QStringLiteral("Tallymaker II settings"));
    auto* first = m_pages[0];
    auto* second = m_pages[1];

    // First page.
    auto* source = new QWidget(first);
    source->setLayout(new QVBoxLayout);
    static_cast<QGridLayout*>(first->layout())->addWidget(source, 0, 0, 1, kPageColumns);
    label(source, "lblSettings", 1459);
    // Button 0 stands for the scoring program's settings and button 1 for the user's own, which is
    // how ownSettingsChosen reads them.
    m_settingsSource = makeGroup(source, QStringLiteral("optSettings"), {1500, 1499});
    const auto [firstLeft, firstMiddle, firstRight] = columns(first, 1);

    m_resultsFrame = frame(firstLeft, "fraResults", 1460);
    addOption(m_resultsFrame, K::PreviousResults, {1466});
    addOption(m_resultsFrame, K::OwnResult, {1467});
    addOption(m_resultsFrame, K::RepeatResult, {1468});
    m_maxResultsLabel = label(m_resultsFrame, "lblMaxResults", 1469);
    addOption(m_resultsFrame, K::MaxResults);
    // The label is tied to the list after addOption has made and registered it; before that, the
    // lookup by key would raise an error.
    m_maxResultsLabel->setBuddy(m_controls.combo(K::MaxResults));
    addOption(m_resultsFrame, K::ShowPercentage, {1470});
    addOption(m_resultsFrame, K::GroupSections, {1471});
    addOption(m_resultsFrame, K::TM2OverviewResults);

    m_behaviourFrame = frame(firstMiddle, "fraBehaviour", 1461);
    addOption(m_behaviourFrame, K::BoardOrderVerification, {1498});
    m_resultEntryLabel = label(m_behaviourFrame, "lblResultEntry", 1475);
    addOption(m_behaviourFrame, K::ResultEntry);
    m_resultEntryLabel->setBuddy(m_controls.combo(K::ResultEntry));
    addOption(m_behaviourFrame, K::IntermediateContract, {1479});
    addOption(m_behaviourFrame, K::ShowPairNumbers, {1478});
    label(m_behaviourFrame, "lblScorePerspective", 1472);
    addOption(m_behaviourFrame, K::ScorePerspective, {1473, 1474});

    QWidget* contract = frame(firstMiddle, "fraContract", 1463);
    label(contract, "lblContract", 1483);
    addOption(contract, K::Contract, {1484, 1485});
    for (const SettingKey* suit : kSuitCharacters) {
        addOption(contract, *suit);
        // Kept, loaded and saved, never shown.
        m_controls.combo(*suit)->setVisible(false);
    }

    // Each period on a line of its own: caption, field, unit.
    QWidget* interval = frame(firstLeft, "fraInterval", 1462);
    // The line widget's horizontal layout takes whatever label and addOption place in it, so the
    // call order gives caption, field and unit from left to right. The stretch at the end keeps
    // them together at the left.
    const auto periodLine = [&](const char* name, int textId, const SettingKey& key,
                                const char* unit) {
        auto* line = new QWidget(interval);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        interval->layout()->addWidget(line);
        QLabel* caption = label(line, name, textId);
        addOption(line, key);
        // lockControl is used because the field can be a text box, as for AutoPowerOffPeriod, or a
        // list, as for VerificationMessage.
        caption->setBuddy(m_controls.lockControl(key));
        label(line, unit, 1481);
        row->addStretch();
    };
    periodLine("lblAutoPowerOff", 1480, K::AutoPowerOffPeriod, "lblSeconds");
    periodLine("lblVerification", 1482, K::VerificationMessage, "lblVerificationSeconds");
    QLineEdit* powerOff = m_controls.text(K::AutoPowerOffPeriod);
    limitTyping(powerOff, 2);
    powerOff->setMaximumWidth(powerOff->fontMetrics().horizontalAdvance(QStringLiteral("00000")));

    m_optionalFrame = frame(firstRight, "fraOptional", 1464);
    addOption(m_optionalFrame, K::LeadCardEntry, {1486});
    addOption(m_optionalFrame, K::ValidateLeadCard, {1659});
    addOption(m_optionalFrame, K::MemberNumbers, {1487});
    addOption(m_optionalFrame, K::MemberNumbersRequired, {1497});
    addOption(m_optionalFrame, K::MemberNumberEachRound, {1660});
    addOption(m_optionalFrame, K::MemberNumberPreload, {1661});
    addOption(m_optionalFrame, K::MemberNumberValidation, {1590});
    // The list of rules is not an option with a key of its own: it belongs to
    // MemberNumberValidation, so it is given to m_controls apart from the others.
    m_validationRule = placed<QComboBox>(m_optionalFrame, QStringLiteral("cboValidationRule"));
    m_controls.setRuleList(m_validationRule);

    m_handRecordFrame = frame(firstRight, "fraHandRecord", 1502);
    addOption(m_handRecordFrame, K::HandRecordValidation, {1503});

    // Second page.
    const auto [secondLeft, secondMiddle, secondRight] = columns(second, 0);
    QWidget* handRecords = frame(secondLeft, "fraHandRecords", 1601);
    addOption(handRecords, K::ViewHandRecord, {1602});
    addOption(handRecords, K::EnterHandRecord, {1603});
    addOption(handRecords, K::EnterHandRecordEndOf, {1611, 1612});

    QWidget* ranking = frame(secondLeft, "fraRanking", 1591);
    QLabel* rankingLabel = label(ranking, "lblRanking", 1592);
    addOption(ranking, K::ShowRank);
    rankingLabel->setBuddy(m_controls.combo(K::ShowRank));
    addOption(ranking, K::GameSummary, {1593});
    addOption(ranking, K::SummaryPoints, {1598, 1597});

    QWidget* names = frame(secondMiddle, "fraPlayerNames", 1563);
    addOption(names, K::ShowPlayerNames, {1564, 1565, 1566});
    m_nameSettingsButton = new QPushButton(names);
    m_nameSettingsButton->setObjectName(QStringLiteral("cmdNameSettings"));
    TagCaption(m_nameSettingsButton, 1576);
    names->layout()->addWidget(m_nameSettingsButton);
    names->layout()->setAlignment(m_nameSettingsButton, Qt::AlignLeft);

    QWidget* recording = frame(secondMiddle, "fraRecording", 1567);
    // Text ids are counted up along kRecordingOptions: RecordBidding gets 1568, RecordPlay 1569,
    // ValidateRecording 1570 and ShowHands 1571. Reordering that array would mix up the captions.
    int recordingText = 1568;
    for (const SettingKey* key : kRecordingOptions)
        addOption(recording, *key, {recordingText++});

    QWidget* pairEntry = frame(secondMiddle, "fraPairNumberEntry", 1547);
    addOption(pairEntry, K::PairNumberEntry, {1548, 1549, 1550});

    QWidget* display = frame(secondRight, "fraDisplay", 1546);
    addOption(display, K::ScoreRecap, {1543});
    addOption(display, K::AutoShowScoreRecap, {1599});
    addOption(display, K::BoardsToGo, {1533});
    addOption(display, K::NextSeatings, {1542});

    QWidget* director = frame(secondRight, "fraDirector", 1531);
    QLabel* pinLabel = label(director, "lblPIN", 1532);
    addOption(director, K::PIN);
    QLineEdit* pin = m_controls.text(K::PIN);
    pinLabel->setBuddy(pin);
    limitTyping(pin, 4);
    InstallNumericKeyFilter(pin, false, true);
    addOption(director, K::AllowScoreErase, {1544});
    addOption(director, K::NoPlayByTD, {1545});
    addOption(director, K::TDCall, {1677});

    addOption(secondRight, K::FirstBoardManually, {1621});
    addOption(secondRight, K::ResetFunctionKey, {1555});
    addOption(secondRight, K::AutoBoardNumber, {1534});

    // The name-source dialog holds two options of its own.
    m_controls.add(K::LookupTMPlayerDB, m_names->nameSource());
    m_controls.add(K::TextBasedNumber, m_names->leadingZero());

    SelectAllOnFocus(powerOff);
    SelectAllOnFocus(pin);

    // Profiles and the buttons, below both pages.
    auto* profiles = new QGroupBox(this);
    profiles->setObjectName(QStringLiteral("frmProfiles"));
    TagCaption(profiles, 1688);
    auto* profileRow = new QHBoxLayout(profiles);
    m_profiles = new QComboBox(profiles);
    m_profiles->setObjectName(QStringLiteral("cboExistingProfiles"));
    m_profiles->installEventFilter(new ProfileKeyFilter(this));
    profileRow->addWidget(m_profiles);
    const auto button = [](QWidget* parent, const char* name, int textId) {
        auto* push = Named(new QPushButton(parent), QLatin1String(name));
        TagCaption(push, textId);
        return push;
    };
    m_update = button(profiles, "cmdUpdateCurrentProfile", 1689);
    m_saveAs = button(profiles, "cmdSaveAsNewProfile", 1690);
    m_delete = button(profiles, "cmdDeleteProfile", 1691);
    profileRow->addWidget(m_update);
    profileRow->addWidget(m_saveAs);
    profileRow->addWidget(m_delete);
    layout->addWidget(profiles);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* ok = button(this, "cmdClose", 5);
    QPushButton* cancel = button(this, "cmdCancel", 6);
    // Enter saves, as OK does.
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this,
            [this] { reported([this] { SaveTerminalOptions(); }); });
    // Cancel goes through done too, so unsaved changes to a profile are asked about before the
    // dialog closes.
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_nameSettingsButton, &QPushButton::clicked, this, [this] { RunModal(*m_names); });
    connect(m_update, &QPushButton::clicked, this,
            [this] { reported([this] { cmdUpdateCurrentProfile_Click(); }); });
    connect(m_saveAs, &QPushButton::clicked, this,
            [this] { reported([this] { cmdSaveAsNewProfile_Click(); }); });
    connect(m_delete, &QPushButton::clicked, this,
            [this] { reported([this] { cmdDeleteProfile_Click(); }); });
    // The signal comes when the index changes, by the user or by code. An index of -1 means that
    // nothing is selected, so there is no profile to open.
    connect(m_profiles, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            reported([this] { cboExistingProfiles_Click(); });
    });
    // m_pages is read when the tab changes, not when the connection is made, so a page removed by
    // applyPageLayout is no longer passed on.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { ShowTabFrame(m_tabs, m_pages); });
}

// ---------------------------------------------------------------------------------------------
// Dependency rules: wired to value changes, so that code and director run the same rules and a
// value set to what it already is runs none.

void frmOptionsTallymaker::connectRules() {
    namespace K = SettingKeys;
    // toggled is emitted for changes made by code as well as by clicks, so a rule that unchecks a
    // box sets off that box's own rule. The controls are looked up here, so buildControls must
    // have run.
    const auto onToggle = [this](const SettingKey& key, auto rule) {
        connect(m_controls.check(key), &QCheckBox::toggled, this, rule);
    };
    onToggle(K::PreviousResults, [this] { ruleShowResults(); });
    onToggle(K::LeadCardEntry, [this] { ruleLeadCard(true); });
    onToggle(K::MemberNumbers, [this] { ruleMemberNumbers(true); });
    onToggle(K::MemberNumberEachRound, [this] { ruleNumbersEachRound(true); });
    onToggle(K::MemberNumberValidation, [this] { ruleNumberValidation(); });
    onToggle(K::AutoBoardNumber, [this] { ruleAutoBoardNumber(); });
    onToggle(K::ScoreRecap, [this] { ruleScoreRecap(); });
    onToggle(K::GameSummary, [this] { ruleGameSummary(); });
    onToggle(K::EnterHandRecord, [this] { ruleEnterHandRecords(); });
    for (const SettingKey* key : kRecordingOptions)
        onToggle(*key, [this] { ruleRecording(); });
    connect(m_controls.combo(K::ShowRank), &QComboBox::currentIndexChanged, this,
            [this] { ruleRanking(); });
    // idToggled comes for the button that goes off and for the one that goes on; the second
    // carries the new choice.
    connect(m_controls.group(K::ShowPlayerNames), &QButtonGroup::idToggled, this,
            [this](int id, bool checked) {
                if (checked)
                    rulePlayerNames(id);
            });
    // Only the button that goes on starts a load, otherwise one switch of the source would load
    // twice.
    connect(m_settingsSource, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            reported([this] { optSettings_Click(); });
    });
}

// Only the enabled states follow PreviousResults. The dependent values stay as they are, so
// switching it off and on again loses nothing.
void frmOptionsTallymaker::ruleShowResults() {
    namespace K = SettingKeys;
    const bool on = m_controls.check(K::PreviousResults)->isChecked();
    m_controls.check(K::OwnResult)->setEnabled(on);
    m_controls.check(K::RepeatResult)->setEnabled(on);
    m_controls.combo(K::MaxResults)->setEnabled(on);
    m_maxResultsLabel->setEnabled(on);
    m_controls.combo(K::TM2OverviewResults)->setEnabled(on);
}

// The parameter tells a real toggle from a refresh. On a toggle to off the dependent box is
// cleared; on a refresh it is just disabled, so that a loaded value stays as it was read.
void frmOptionsTallymaker::ruleLeadCard(bool changed) {
    const bool on = m_controls.check(SettingKeys::LeadCardEntry)->isChecked();
    QCheckBox* validate = m_controls.check(SettingKeys::ValidateLeadCard);
    validate->setEnabled(on);
    if (!on && changed)
        validate->setChecked(false);
}

// Unchecking a box that was on runs its own rule as well: clearing MemberNumberValidation disables
// the rule list, and clearing MemberNumberEachRound disables and clears MemberNumberPreload. That
// box is therefore not in the loop.
void frmOptionsTallymaker::ruleMemberNumbers(bool changed) {
    namespace K = SettingKeys;
    const bool on = m_controls.check(K::MemberNumbers)->isChecked();
    for (const SettingKey* key :
         {&K::MemberNumbersRequired, &K::MemberNumberValidation, &K::MemberNumberEachRound}) {
        QCheckBox* box = m_controls.check(*key);
        box->setEnabled(on);
        if (!on && changed)
            box->setChecked(false);
    }
}

void frmOptionsTallymaker::ruleNumbersEachRound(bool changed) {
    const bool on = m_controls.check(SettingKeys::MemberNumberEachRound)->isChecked();
    QCheckBox* preload = m_controls.check(SettingKeys::MemberNumberPreload);
    preload->setEnabled(on);
    if (!on && changed)
        preload->setChecked(false);
}

void frmOptionsTallymaker::ruleNumberValidation() {
    m_validationRule->setEnabled(
        m_controls.check(SettingKeys::MemberNumberValidation)->isChecked());
}

void frmOptionsTallymaker::ruleAutoBoardNumber() {
    m_controls.check(SettingKeys::FirstBoardManually)
        ->setEnabled(m_controls.check(SettingKeys::AutoBoardNumber)->isChecked());
}

void frmOptionsTallymaker::ruleScoreRecap() {
    const bool on = m_controls.check(SettingKeys::ScoreRecap)->isChecked();
    m_controls.check(SettingKeys::AllowScoreErase)->setEnabled(on);
    m_controls.check(SettingKeys::AutoShowScoreRecap)->setEnabled(on);
}

// Index 0 is the entry that allows no game summary, so the box is cleared and disabled; clearing
// it also disables the SummaryPoints buttons through ruleGameSummary. Any other index enables the
// box, including -1, when nothing is selected.
void frmOptionsTallymaker::ruleRanking() {
    QCheckBox* summary = m_controls.check(SettingKeys::GameSummary);
    if (m_controls.combo(SettingKeys::ShowRank)->currentIndex() != 0) {
        summary->setEnabled(true);
        return;
    }
    summary->setChecked(false);
    summary->setEnabled(false);
}

void frmOptionsTallymaker::ruleGameSummary() {
    enableGroup(SettingKeys::SummaryPoints,
                m_controls.check(SettingKeys::GameSummary)->isChecked());
}

// RecordPlay alone decides here, though all the recording options are connected to this rule.
void frmOptionsTallymaker::ruleRecording() {
    const bool play = m_controls.check(SettingKeys::RecordPlay)->isChecked();
    m_controls.check(SettingKeys::ValidateRecording)->setEnabled(play);
    m_controls.check(SettingKeys::ShowHands)->setEnabled(play);
}

void frmOptionsTallymaker::ruleEnterHandRecords() {
    enableGroup(SettingKeys::EnterHandRecordEndOf,
                m_controls.check(SettingKeys::EnterHandRecord)->isChecked());
}

// Id 0 disables the button that opens the name-source dialog. Every other id enables it, also the
// -1 that refreshDependentStates passes when no button of the group is on.
void frmOptionsTallymaker::rulePlayerNames(int index) {
    m_nameSettingsButton->setEnabled(index != 0);
}

// A QButtonGroup is not a widget and has no enabled state, so its buttons are switched one by one.
void frmOptionsTallymaker::enableGroup(const SettingKey& key, bool on) {
    for (QAbstractButton* button : m_controls.group(key)->buttons())
        button->setEnabled(on);
}

// After a load that may have set a governing option to the value it already had: the enabled
// states follow the values shown, and nothing is cleared.
void frmOptionsTallymaker::refreshDependentStates() {
    // UnlockAllOptions may have enabled controls whose governing option is off, and no toggled
    // signal corrects that when the loaded value equals the one shown. Running the rules directly
    // brings the states in line: OwnResult, for example, is disabled again if PreviousResults is
    // unchecked.
    ruleShowResults();
    ruleLeadCard(false);
    ruleMemberNumbers(false);
    ruleNumbersEachRound(false);
    ruleNumberValidation();
    ruleAutoBoardNumber();
    ruleScoreRecap();
    ruleGameSummary();
    ruleRecording();
    ruleEnterHandRecords();
    // ruleRanking is not called, because at index 0 it would clear GameSummary. Just its effect on
    // the enabled state is repeated here, so the loaded value stays.
    QCheckBox* summary = m_controls.check(SettingKeys::GameSummary);
    summary->setEnabled(m_controls.combo(SettingKeys::ShowRank)->currentIndex() != 0);
    rulePlayerNames(m_controls.group(SettingKeys::ShowPlayerNames)->checkedId());
}

// ---------------------------------------------------------------------------------------------
// Opening.

void frmOptionsTallymaker::guarded(int step, const std::function<void()>& work) {
    // The number goes to RunFormLoadStep with the form's name and identifies the work: 0 is a
    // single option's load, 2 the session's values, and the others are parts of the opening.
    RunFormLoadStep(kForm, step, work);
}

// Handlers run inside Qt's signal delivery, which an exception must not cross. A TmError therefore
// ends the handler here with a message; what the handler did before the error is not undone.
void frmOptionsTallymaker::reported(const std::function<void()>& work) {
    try {
        work();
    } catch (const TmError& error) {
        ShowErrorMessage(error, kForm);
    }
}

// The order matters: controls are built, rules connected, captions set and lists filled before
// step 10 chooses the source, because that choice already loads values through the connected
// signal. Profiles follow, and the snapshot comes last, so that it holds the values the user first
// sees.
void frmOptionsTallymaker::loadForm() {
    guarded(1, [this] {
        m_skipUnsavedCheckOnce = true;
        m_reloadProfile = false;
        m_serverType = StationLink.ServerFound ? GetServerType() : 0;
    });
    // Made before buildControls, which registers this dialog's two controls as options. They then
    // load, save and count as changes like the others.
    m_names = new frmNameSettings(this);
    buildControls();
    connectRules();
    guarded(3, [this] {
        LocalizeControls(this);
        setWindowTitle(textWithout(229) + QStringLiteral(" - ") + textWithout(2474));
        m_tabs->setTabText(0, textWithout(2474));
    });
    guarded(4, [this] {
        const auto fill = [this](const SettingKey& key, std::initializer_list<int> textIds) {
            QComboBox* list = m_controls.combo(key);
            for (const int id : textIds)
                list->addItem(GetText(id));
            // QComboBox selects the first entry added to an empty list; -1 takes that back until a
            // value is loaded. The position of a text is its index, so text 1594 stands at index 0
            // of ShowRank, the index that ruleRanking tests.
            list->setCurrentIndex(-1);
        };
        fill(SettingKeys::ResultEntry, {1476, 1477, 1496});
        fill(SettingKeys::TM2OverviewResults, {1528, 1529, 1530, 1573, 1574, 1575});
        fill(SettingKeys::ShowRank, {1594, 1595, 1596});
    });
    guarded(5, [this] {
        if (!SessionSettingsSource::current().sessionOpen()) {
            // The note is appended to the caption on display, so this step has to follow
            // LocalizeControls in step 3.
            QAbstractButton* scoring = m_settingsSource->button(0);
            scoring->setText(scoring->text() + QStringLiteral("  (") + GetText(1489) +
                             QStringLiteral(")"));
        }
    });
    guarded(6, [this] { applyPageLayout(); });
    guarded(7, [this] { fillLists(); });
    guarded(8, [this] {
        m_controls.combo(SettingKeys::TM2OverviewResults)->setVisible(GetLastUsedServerType() == 4);
    });
    // Step 9 of the original opening (the second-model options from the settings) is part of
    // the registry load that the source choice runs next.
    guarded(10, [this] {
        // setChecked emits idToggled, which runs optSettings_Click and with it the first load. The
        // profile list is still empty at this point, so the values come from the settings and not
        // from a profile.
        m_settingsSource->button(GetOverrideDbSettings() ? 1 : 0)->setChecked(true);
    });
    guarded(11, [this] {
        // If tab 0 is already current, setCurrentIndex emits nothing, so the page is shown by a
        // direct call.
        m_tabs->setCurrentIndex(0);
        ShowTabFrame(m_tabs, m_pages);
    });
    guarded(12, [this] { openProfiles(); });
    guarded(13, [this] { m_profileSnapshot = GetCtrlStr(); });
}

// DecidePageLayout turns the server found, the last used server type, the companion program and
// the language into flags, and this method carries them out by hiding controls. Hidden controls
// stay in m_controls, so their options still load and take part in the save.
void frmOptionsTallymaker::applyPageLayout() {
    PageLayoutInputs inputs;
    inputs.serverFound = StationLink.ServerFound;
    inputs.connectedServerType = m_serverType;
    inputs.companionPresent = CompanionProgramPresent();
    inputs.lastUsedServerType = GetLastUsedServerType();
    inputs.language = GetLanguage();
    m_layout = DecidePageLayout(inputs);
    m_handRecordFrame->setVisible(m_layout.recorder);
    if (m_layout.reduce) {
        m_optionalFrame->setVisible(false);
        m_resultEntryLabel->setVisible(false);
        m_controls.combo(SettingKeys::ResultEntry)->setVisible(false);
        for (const SettingKey* key :
             {&SettingKeys::IntermediateContract, &SettingKeys::ShowPairNumbers,
              &SettingKeys::BoardOrderVerification})
            m_controls.check(*key)->setVisible(false);
    }
    if (m_layout.recorder) {
        for (QWidget* frame : {m_resultsFrame, m_behaviourFrame, m_optionalFrame})
            frame->setVisible(false);
    }
    if (m_layout.singlePage) {
        // Tab and page are dropped together, so that a tab's index stays the index of its page in
        // m_pages. The page widget itself is just hidden and its controls live on, because
        // m_controls still points to them.
        m_tabs->removeTab(1);
        // A page never shown takes no room.
        QSizePolicy policy = m_pages[1]->sizePolicy();
        policy.setRetainSizeWhenHidden(false);
        m_pages[1]->setSizePolicy(policy);
        m_pages[1]->setVisible(false);
        m_pages.removeLast();
    }
}

void frmOptionsTallymaker::fillLists() {
    QComboBox* maxResults = m_controls.combo(SettingKeys::MaxResults);
    int itemData = 1;
    FillNumberCombo(1, 127, 1, maxResults, itemData);
    // Putting this entry in front of the numbers 1 to 127 moves each number n to index n: 1 goes
    // from index 0 to 1, and 127 from 126 to 127.
    maxResults->insertItem(0, GetText(2713));
    maxResults->setCurrentIndex(0);
    QComboBox* wait = m_controls.combo(SettingKeys::VerificationMessage);
    itemData = 1;
    FillNumberCombo(1, 7, 1, wait, itemData);
    wait->setCurrentIndex(-1);
    QComboBox* rules = m_validationRule;
    rules->clear();
    rules->addItems({QStringLiteral("American Contract Bridge League (ACBL)"),
                     QStringLiteral("F\u00E9d\u00E9ration Fran\u00E7aise de Bridge (FFB)"),
                     QStringLiteral("Australian Bridge Federation (ABF)"),
                     QStringLiteral("Japan Contract Bridge League (JCBL)")});
    rules->setCurrentIndex(-1);
    for (const SettingKey* key : kSuitCharacters) {
        // Keys are told apart by address, here as in m_controls, so the shared SettingKeys objects
        // must be used and not copies of them. No trump is left out because it offers two fixed
        // texts instead of the letters.
        if (key == &SettingKeys::NoTrumpCharacter)
            continue;
        QComboBox* suit = m_controls.combo(*key);
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            suit->addItem(QString(QLatin1Char(letter)));
        suit->setCurrentIndex(-1);
    }
    QComboBox* noTrump = m_controls.combo(SettingKeys::NoTrumpCharacter);
    noTrump->addItems({QStringLiteral("SA"), QStringLiteral("NT")});
    noTrump->setCurrentIndex(-1);
}

// ---------------------------------------------------------------------------------------------
// The settings.

const SettingKey& frmOptionsTallymaker::autoPowerOffKey() const {
    // One text box serves two settings. Server type 2 uses the recorder's period and any other
    // type the ordinary one, including the 0 that loadForm sets when no server was found. Load and
    // save both ask here, so that a value goes back to the key it came from.
    return m_serverType == 2 ? SettingKeys::AutoPowerOffPeriodRecorder
                             : SettingKeys::AutoPowerOffPeriod;
}

void frmOptionsTallymaker::LoadOptionsFromRegistry() {
    // Unlocking comes before the values, because it resets ShowRank, GameSummary and RecordPlay;
    // done afterwards, it would wipe what had just been loaded.
    UnlockAllOptions();
    for (const TerminalOption& option : TerminalOptions()) {
        // One option that cannot be read leaves its control as it was; the others still load.
        guarded(0, [&] {
            const SettingKey& key = option.setting == &SettingKeys::AutoPowerOffPeriod
                                        ? autoPowerOffKey()
                                        : *option.setting;
            m_controls.setFromStored(option, GetSettingText(key));
        });
    }
    refreshDependentStates();
}

bool frmOptionsTallymaker::ownSettingsChosen() const {
    return m_settingsSource->button(1)->isChecked();
}

bool frmOptionsTallymaker::lockedMode() const {
    // The session can lock values only when the scoring program's settings are chosen and a
    // session is open. With no session open, the same choice works on the stored settings alone.
    return !ownSettingsChosen() && SessionSettingsSource::current().sessionOpen();
}

// Every check comes before the first write: a refused value leaves the settings as they were.
bool frmOptionsTallymaker::checkBeforeSave() {
    QLineEdit* powerOff = m_controls.text(SettingKeys::AutoPowerOffPeriod);
    // A value the session database locked is not written, so it is not checked either.
    const bool powerOffWritten = !lockedMode() || !TerminalOptionControls::isLocked(powerOff);
    const int seconds = LeadingNumber(powerOff->text());
    // The limits themselves pass: 5 and 99 are accepted, 4 and 100 refused. Typing stops at two
    // characters, so a number above 99 must have been set by a load.
    if (powerOffWritten && (seconds < 5 || seconds > 99)) {
        m_tabs->setCurrentIndex(0);
        MsgBox(GetText(1043), PromptButtons::Ok, PromptIcon::Exclamation);
        if (powerOff->isEnabled())
            powerOff->setFocus();
        return false;
    }
    // Typing stops at four characters, so a typed PIN fails here by being too short; a longer one
    // must have been loaded.
    if (m_controls.text(SettingKeys::PIN)->text().size() != 4) {
        MsgBox(GetText(1172), PromptButtons::Ok, PromptIcon::Exclamation);
        return false;
    }
    // A checked box needs a rule to go with it, and the list can be empty of choice because
    // fillLists leaves it at -1 until a rule is loaded or picked.
    if (m_controls.check(SettingKeys::MemberNumberValidation)->isChecked() &&
        m_validationRule->currentIndex() < 0) {
        MsgBox(GetText(1173), PromptButtons::Ok, PromptIcon::Exclamation);
        return false;
    }
    return true;
}

// Saves the settings one by one, then the profile, and closes the dialog. A refused check or a
// TmError in the settings loop returns before the closing call; in the second case the options
// ahead of the failing one have already been handed to SaveSetting.
void frmOptionsTallymaker::SaveTerminalOptions() {
    if (!checkBeforeSave())
        return;
    try {
        const bool locked = lockedMode();
        SaveSetting(SettingKeys::OverrideDbSettings, ownSettingsChosen());
        for (const TerminalOption& option : TerminalOptions()) {
            // With the session's values on display, an option that is both locked and marked
            // lockedSaveSkips is passed over, so that the session's value does not replace the
            // stored one. Locked options without the mark are written like the rest.
            if (locked && option.lockedSaveSkips &&
                TerminalOptionControls::isLocked(m_controls.lockControl(option)))
                continue;
            const SettingKey& key = option.setting == &SettingKeys::AutoPowerOffPeriod
                                        ? autoPowerOffKey()
                                        : *option.setting;
            SaveSetting(key, m_controls.storedForm(option));
        }
    } catch (const TmError& error) {
        ShowErrorMessage(error, kForm);
        return;
    }
    if (StationLink.PacketMode == 0)
        UpdateScoreCalculationSetting(
            [] { return SessionScoringGroups(OpenSession.SessionDatabase); });
    if (ownSettingsChosen()) {
        // The file written is the one named in ProfileIniData. The new snapshot makes the controls
        // count as unchanged, so the call of done below raises no question about unsaved changes.
        WriteProfileFile();
        m_profileSnapshot = GetCtrlStr();
    }
    done(QDialog::Accepted);
}

// ---------------------------------------------------------------------------------------------
// The session database's values.

void frmOptionsTallymaker::optSettings_Click() {
    const bool scoringProgram = !ownSettingsChosen();
    // With no profile selected, both sources start from the stored settings. With one selected,
    // the user's own choice reads that profile again, while the scoring program's choice keeps the
    // values on display as the base for the session's.
    if (m_profiles->currentIndex() < 0) {
        LoadOptionsFromRegistry();
    } else if (!scoringProgram) {
        UnlockAllOptions();
        // The name usually still equals m_lastSelectedProfile, and without this flag
        // cboExistingProfiles_Click would then return at once. The flag also suppresses its
        // question about unsaved changes.
        m_reloadProfile = true;
        cboExistingProfiles_Click();
    }
    if (!scoringProgram) {
        UpdateProfileButtons(true);
        return;
    }
    SessionSettingsSource& source = SessionSettingsSource::current();
    if (source.sessionOpen()) {
        if (!source.settingsTableExists())
            return;
        guarded(2, [this] { applySessionSettings(); });
    }
    UpdateProfileButtons(false);
}

void frmOptionsTallymaker::applySessionSettings() {
    SessionSettingsSource& source = SessionSettingsSource::current();
    // Setting a value can run a rule that enables dependent controls, as PreviousResults does for
    // OwnResult. An option must therefore come after the one that governs it in this order, or the
    // rule would enable a control that was already locked.
    for (const TerminalOption* option : DatabaseOrderedOptions()) {
        // An option without a field in the session's table keeps the value already loaded and is
        // not locked.
        if (!source.settingsFieldExists(option->twin()))
            continue;
        const std::optional<QVariant> value = source.firstRowValue(option->twin());
        if (!value)
            return; // no row: nothing is locked
        // A value that was not taken leaves the control as loaded, so it must not be locked
        // either.
        if (!m_controls.setFromDatabase(*option, *value))
            continue;
        if (option->widget == OptionWidget::Group) {
            QButtonGroup* group = m_controls.group(*option->setting);
            for (QAbstractButton* button : group->buttons())
                button->setEnabled(false);
            // All buttons of the group are disabled, but the lock is set on button 0, the one that
            // lockControl returns for a group and that the save looks at.
            TerminalOptionControls::lock(group->button(0));
            continue;
        }
        TerminalOptionControls::lock(m_controls.lockControl(*option));
        // The label here and the rule list below have no option of their own, so they are disabled
        // along with the control they belong to.
        if (option->setting == &SettingKeys::MaxResults)
            m_maxResultsLabel->setEnabled(false);
        if (option->widget == OptionWidget::Rule)
            m_validationRule->setEnabled(false);
    }
}

// Undoes the disabling by a session and must be followed by a load, because ShowRank is left
// without a selection and GameSummary and RecordPlay are unchecked. It works from fixed lists: a
// new option that the session can lock has to be added here, unless a dependency rule sets its
// state.
void frmOptionsTallymaker::UnlockAllOptions() {
    namespace K = SettingKeys;
    const auto enable = [this](std::initializer_list<const SettingKey*> keys, bool on) {
        for (const SettingKey* key : keys)
            m_controls.lockControl(*key)->setEnabled(on);
    };
    enable({&K::PreviousResults, &K::OwnResult, &K::MaxResults, &K::RepeatResult,
            &K::ShowPercentage, &K::GroupSections, &K::ResultEntry, &K::ShowPairNumbers,
            &K::IntermediateContract, &K::BoardOrderVerification, &K::AutoPowerOffPeriod,
            &K::VerificationMessage, &K::LeadCardEntry, &K::MemberNumbers,
            &K::MemberNumbersRequired, &K::PIN, &K::TM2OverviewResults, &K::ShowRank},
           true);
    // Groups go through enableGroup, because lockControl would give only their button 0.
    enableGroup(K::ScorePerspective, true);
    enableGroup(K::Contract, true);
    m_controls.combo(K::ShowRank)->setCurrentIndex(-1);
    m_controls.check(K::GameSummary)->setChecked(false);
    // These depend on AutoBoardNumber and ScoreRecap. They start disabled, and
    // refreshDependentStates enables them when the loaded values allow it.
    enable({&K::FirstBoardManually, &K::AllowScoreErase, &K::AutoShowScoreRecap}, false);
    enable({&K::AutoBoardNumber, &K::BoardsToGo, &K::NextSeatings, &K::ScoreRecap, &K::NoPlayByTD,
            &K::TDCall, &K::RecordBidding, &K::RecordPlay},
           true);
    m_controls.check(K::RecordPlay)->setChecked(false);
    enable({&K::ViewHandRecord, &K::EnterHandRecord, &K::ResetFunctionKey}, true);
    enableGroup(K::PairNumberEntry, true);
    enableGroup(K::ShowPlayerNames, true);
    enableGroup(K::LookupTMPlayerDB, true);
    m_controls.check(K::TextBasedNumber)->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Profiles.

QString frmOptionsTallymaker::profilePath(const QString& name) const {
    return GetTMProfileLocation() + QLatin1Char('/') + name + kProfileExtension;
}

bool frmOptionsTallymaker::FillProfileList() {
    // Blocked signals keep the refill from opening a profile. The list ends with no selection, so
    // the next setCurrentIndex counts as a change and runs cboExistingProfiles_Click, even for the
    // profile that was selected before.
    const QSignalBlocker blocker(m_profiles);
    m_profiles->clear();
    const QStringList files =
        QDir(GetTMProfileLocation())
            .entryList({QStringLiteral("*") + kProfileExtension}, QDir::Files, QDir::Name);
    // The extension is cut off by length: club.cfg has 8 characters, less 4 for the extension
    // leaves club.
    for (const QString& file : files)
        m_profiles->addItem(file.left(file.size() - kProfileExtension.size()));
    m_profiles->setCurrentIndex(-1);
    return m_profiles->count() > 0;
}

// Copies the shown values into Options.ProfileIniData and no further; WriteProfileFile then puts
// them on disk. The data lives in Options, so the clsIniFile object can be a temporary one.
void frmOptionsTallymaker::ControlsToProfile() {
    clsIniFile ini;
    for (const TerminalOption& option : TerminalOptions())
        ini.WriteTo(Options.ProfileIniData, option.sectionName(), option.key(),
                    m_controls.profileForm(option));
}

// The target is the FileName already held in ProfileIniData, so a caller that means another
// profile must set it first.
void frmOptionsTallymaker::WriteProfileFile() {
    ControlsToProfile();
    clsIniFile().WriteIniFile(Options.ProfileIniData);
}

void frmOptionsTallymaker::ProfileToControls() {
    clsIniFile ini;
    // Marks an absent key, so that it can be told from a key with an empty value and passed on as
    // nullopt. TM2OverviewResults is the exception: when its key is absent, it reads as 0.
    const QString missing = QStringLiteral("\x01missing");
    for (const TerminalOption& option : TerminalOptions()) {
        const QString defaultText =
            option.setting == &SettingKeys::TM2OverviewResults ? QStringLiteral("0") : missing;
        const QString text =
            ini.ReadFrom(Options.ProfileIniData, option.sectionName(), option.key(), defaultText);
        guarded(0, [&] {
            m_controls.setFromProfile(option, text == missing ? std::nullopt
                                                              : std::optional<QString>(text));
        });
    }
    refreshDependentStates();
}

void frmOptionsTallymaker::ReadProfileFile() {
    clsIniFile().LoadIniFile(Options.ProfileIniData);
    ProfileToControls();
}

// Asks until the name can be used and returns it with any outer spaces still in place. An empty
// result means that the user cancelled or entered nothing. A name made of spaces alone gets a
// message and a new question instead.
QString frmOptionsTallymaker::ValidateProfileName() {
    for (;;) {
        const std::optional<QString> answer =
            PromptService::current().input({GetText(1169), QString(), QString()});
        if (!answer || answer->isEmpty())
            return {};
        bool forbidden = false;
        for (const QChar c : kForbiddenNameCharacters)
            forbidden = forbidden || answer->contains(c);
        if (forbidden) {
            // Builds the text shown in place of %c: the forbidden characters with a space after
            // each.
            QString list;
            for (const QChar c : kForbiddenNameCharacters)
                list += c + QLatin1Char(' ');
            MsgBox(GetText(1170).replace(QStringLiteral("%c"), list), PromptButtons::Ok,
                   PromptIcon::Exclamation);
            continue;
        }
        if (answer->trimmed().isEmpty()) {
            MsgBox(GetText(1171), PromptButtons::Ok, PromptIcon::Information);
            continue;
        }
        return *answer;
    }
}

void frmOptionsTallymaker::UpdateProfileButtons(bool enable) {
    m_profiles->setEnabled(enable);
    m_update->setEnabled(enable);
    m_saveAs->setEnabled(enable);
    // Deleting needs at least two listed profiles, so that the last one cannot be deleted from
    // here.
    m_delete->setEnabled(enable && m_profiles->count() > 1);
}

// Case is ignored, so Club counts as taken when club is listed; on a file system that ignores case
// both names would mean the same file.
bool frmOptionsTallymaker::TestItemIsInComboBox(const QString& item) const {
    for (int index = 0; index < m_profiles->count(); ++index) {
        if (m_profiles->itemText(index).toLower() == item.toLower())
            return true;
    }
    return false;
}

// One string for the shown values turns the search for changes into a comparison with
// m_profileSnapshot. An option set back to its old value makes the two equal again, and no save is
// asked for.
QString frmOptionsTallymaker::GetCtrlStr() const {
    return m_controls.fingerprint();
}

void frmOptionsTallymaker::updateDeleteButton() {
    m_delete->setEnabled(m_profiles->count() > 1);
}

void frmOptionsTallymaker::selectProfile(const QString& name) {
    // MatchFixedString compares the whole text without regard to case. A name that is not listed,
    // such as that of a profile deleted meanwhile, leaves the selection as it was.
    const int index = m_profiles->findText(name, Qt::MatchFixedString);
    if (index >= 0)
        m_profiles->setCurrentIndex(index);
}

void frmOptionsTallymaker::openProfiles() {
    // The first selection below runs cboExistingProfiles_Click before any snapshot has been taken,
    // so its comparison would find a difference the user did not make. This flag suppresses the
    // question for that one selection.
    m_skipUnsavedCheckOnce = true;
    m_reloadProfile = false;
    if (!FillProfileList()) {
        clsIniFile().ClearIniData(Options.ProfileIniData);
        Options.ProfileIniData.FileName = profilePath(QStringLiteral("default"));
        WriteProfileFile();
        m_profiles->addItem(QStringLiteral("default"));
        m_profiles->setCurrentIndex(0);
    } else {
        selectProfile(GetLastUsedProfile());
        m_delete->setEnabled(m_profiles->count() > 1 && ownSettingsChosen());
    }
}

void frmOptionsTallymaker::cboExistingProfiles_Click() {
    const QString name = m_profiles->currentText();
    // Selections made by code arrive here too. The same name again does nothing unless
    // m_reloadProfile calls for a new read.
    if (name == m_lastSelectedProfile && !m_reloadProfile)
        return;
    m_lastSelectedProfile = name;
    // The skip lasts for one selection, and a reload uses it up as well.
    if (m_skipUnsavedCheckOnce || m_reloadProfile) {
        m_skipUnsavedCheckOnce = false;
    } else if (GetCtrlStr() != m_profileSnapshot &&
               MsgBox(GetText(1167), PromptButtons::YesNo, PromptIcon::Question) ==
                   PromptResult::Yes) {
        // FileName still names the profile being left, so the changes go into that one. This write
        // has to stay ahead of the assignment below.
        WriteProfileFile();
    }
    Options.ProfileIniData.FileName = profilePath(name);
    // With the scoring program's settings chosen, just the file name moves on and the values shown
    // stay. m_reloadProfile is reset only after a read, so a reload that was not carried out
    // remains due at the next selection.
    if (ownSettingsChosen() && QFile::exists(Options.ProfileIniData.FileName)) {
        ReadProfileFile();
        SaveSetting(SettingKeys::LastUsedProfile, name);
        m_profileSnapshot = GetCtrlStr();
        m_reloadProfile = false;
    }
}

void frmOptionsTallymaker::cmdUpdateCurrentProfile_Click() {
    const QString name = m_profiles->currentText();
    // Clearing comes first, to drop what an earlier read left in the data. FileName is set again
    // afterwards, before WriteProfileFile fills the data from the controls and needs it.
    clsIniFile().ClearIniData(Options.ProfileIniData);
    Options.ProfileIniData.FileName = profilePath(name);
    SaveSetting(SettingKeys::LastUsedProfile, name);
    WriteProfileFile();
    m_profileSnapshot = GetCtrlStr();
    MsgBox(GetText(1164).replace(QStringLiteral("%p"), name), PromptButtons::Ok,
           PromptIcon::Exclamation);
}

void frmOptionsTallymaker::cmdSaveAsNewProfile_Click() {
    QString name;
    for (;;) {
        // Outer spaces are dropped before the comparison, so a name typed with a space in front
        // still counts as the existing one. An empty name ends the loop without a message, because
        // the user gave up.
        name = ValidateProfileName().trimmed();
        if (name.isEmpty() || !TestItemIsInComboBox(name))
            break;
        MsgBox(GetText(1166), PromptButtons::Ok, PromptIcon::Exclamation);
    }
    if (name.isEmpty())
        return;
    clsIniFile().ClearIniData(Options.ProfileIniData);
    Options.ProfileIniData.FileName = profilePath(name);
    SaveSetting(SettingKeys::LastUsedProfile, name);
    WriteProfileFile();
    m_profileSnapshot = GetCtrlStr();
    FillProfileList();
    // Together with the flag below, this makes the coming selection run in full: the new file is
    // read back as the current profile, with no question about changes that were just written.
    m_lastSelectedProfile.clear();
    m_reloadProfile = true;
    selectProfile(GetLastUsedProfile());
    updateDeleteButton();
    MsgBox(GetText(1165).replace(QStringLiteral("%p"), m_profiles->currentText()),
           PromptButtons::Ok, PromptIcon::Exclamation);
}

void frmOptionsTallymaker::cmdDeleteProfile_Click() {
    const QString name = m_profiles->currentText();
    if (MsgBox(GetText(1168).replace(QStringLiteral("%p"), name), PromptButtons::YesNo,
               PromptIcon::Question, {}, 2) != PromptResult::Yes)
        return;
    const QString path = profilePath(name);
    RemoveFile(path); // a file that stays is listed again, nothing is said
    FillProfileList();
    // Cleared so that the next selection counts as a new choice even if the name is the same, as
    // when the file could not be removed.
    m_lastSelectedProfile.clear();
    // The profile named default is preferred, then the first in the list. Setting the index reads
    // the chosen profile through the selection signal, so the last used name and the snapshot
    // stored at the end belong to that profile.
    const int defaultIndex = m_profiles->findText(QStringLiteral("default"), Qt::MatchFixedString);
    if (defaultIndex >= 0) {
        m_profiles->setCurrentIndex(defaultIndex);
    } else if (m_profiles->count() == 0) {
        m_update->setEnabled(false);
        m_delete->setEnabled(false);
    } else {
        m_profiles->setCurrentIndex(0);
    }
    updateDeleteButton();
    SaveSetting(SettingKeys::LastUsedProfile, m_profiles->currentText());
    m_profileSnapshot = GetCtrlStr();
}

// ---------------------------------------------------------------------------------------------
// Closing.

void frmOptionsTallymaker::queryUnload() {
    // Only the user's own settings are tied to a profile, so with the scoring program's choice the
    // dialog closes without a question.
    if (!ownSettingsChosen())
        return;
    if (GetCtrlStr() == m_profileSnapshot)
        return;
    if (MsgBox(QStringLiteral("You have unsaved changes in current profile. Save the changes? "
                              "Yes/No?"),
               PromptButtons::YesNo) != PromptResult::Yes)
        return;
    WriteProfileFile();
    SaveTerminalOptions();
}

void frmOptionsTallymaker::done(int result) {
    if (!m_closing) {
        // Set before queryUnload, because a Yes there leads to SaveTerminalOptions and from it
        // back into done. The nested call then skips this block instead of asking again. Escape
        // and the close box arrive here as well, through QDialog::reject.
        m_closing = true;
        queryUnload();
        pubShowAtNewSession = false;
        m_unloaded = true;
    }
    QDialog::done(result);
}

} // namespace tally
