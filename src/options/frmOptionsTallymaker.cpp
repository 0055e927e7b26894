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
#include "options/OptionsState.h"
#include "options/TerminalOptionControls.h"
#include "options/frmNameSettings.h"
#include "platform/Error.h"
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

namespace tally {

namespace {

const QString kForm = QStringLiteral("frmOptionsTallymaker");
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
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const QString text = static_cast<QKeyEvent*>(event)->text();
        return text.size() == 1 && kForbiddenListKeys.contains(text);
    }
};

// Typing stops at `length` characters; text set by the program is taken whole, so that a
// stored value out of range is shown as it is and refused by the save.
void limitTyping(QLineEdit* box, int length) {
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

QCheckBox* frmOptionsTallymaker::addCheck(QWidget* parent, const char* name, int textId) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    TagCaption(box, textId);
    parent->layout()->addWidget(box);
    return box;
}

QButtonGroup* frmOptionsTallymaker::addGroup(QWidget* parent, const char* name,
                                             std::initializer_list<int> textIds) {
    auto* group = new QButtonGroup(this);
    group->setObjectName(QLatin1String(name));
    int index = 0;
    for (const int textId : textIds) {
        auto* button = new QRadioButton(parent);
        button->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index));
        if (textId > 0)
            TagCaption(button, textId);
        group->addButton(button, index++);
        parent->layout()->addWidget(button);
    }
    m_groups.insert(QLatin1String(name), group);
    return group;
}

QComboBox* frmOptionsTallymaker::addCombo(QWidget* parent, const char* name) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    parent->layout()->addWidget(list);
    return list;
}

void frmOptionsTallymaker::buildControls() {
    const auto frame = [this](QWidget* parent, const char* name, int textId) {
        auto* box = new QGroupBox(parent);
        box->setObjectName(QLatin1String(name));
        if (textId > 0)
            TagCaption(box, textId);
        box->setLayout(new QVBoxLayout);
        parent->layout()->addWidget(box);
        m_frames.insert(QLatin1String(name), box);
        return box;
    };
    const auto label = [](QWidget* parent, const char* name, int textId) {
        auto* caption = new QLabel(parent);
        caption->setObjectName(QLatin1String(name));
        TagCaption(caption, textId);
        parent->layout()->addWidget(caption);
        return caption;
    };
    const auto textBox = [](QWidget* parent, const char* name) {
        auto* box = new QLineEdit(parent);
        box->setObjectName(QLatin1String(name));
        parent->layout()->addWidget(box);
        return box;
    };

    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    m_tabs->addTab(QString());
    m_tabs->addTab(QStringLiteral("Tallymaker II"));
    layout->addWidget(m_tabs);
    auto* pages = new QHBoxLayout;
    layout->addLayout(pages);
    for (int index = 0; index < 2; ++index) {
        auto* page = new QGroupBox(this);
        page->setObjectName(QStringLiteral("fraOptions_%1").arg(index));
        page->setLayout(new QGridLayout);
        pages->addWidget(page);
        m_pages.append(page);
    }
    m_pages[1]->setProperty("title", QStringLiteral("Tallymaker II settings"));
    auto* first = m_pages[0];
    auto* second = m_pages[1];

    // First page.
    auto* source = new QWidget(first);
    source->setLayout(new QVBoxLayout);
    first->layout()->addWidget(source);
    label(source, "lblSettings", 1459);
    addGroup(source, "optSettings", {1500, 1499});

    QWidget* results = frame(first, "fraResults", 1460);
    addCheck(results, "chkOverzicht", 1466);
    addCheck(results, "chkEigenScore", 1467);
    addCheck(results, "chkRepeatResults", 1468);
    m_maxResultsLabel = label(results, "lblMaxResults", 1469);
    addCombo(results, "cboMaxResults");
    addCheck(results, "chkShowPercentage", 1470);
    addCheck(results, "chkGroupSections", 1471);
    addCombo(results, "cboResultsOverviewType");

    QWidget* behaviour = frame(first, "fraBehaviour", 1461);
    addCheck(behaviour, "chkBoardOrder", 1498);
    label(behaviour, "lblResultEntry", 1475);
    addCombo(behaviour, "cboResultEntry");
    addCheck(behaviour, "chkSendContract", 1479);
    addCheck(behaviour, "chkShowPairNumbers", 1478);
    label(behaviour, "lblScorePerspective", 1472);
    addGroup(behaviour, "optScorePerspective", {1473, 1474});

    QWidget* contract = frame(first, "fraContract", 1463);
    label(contract, "lblContract", 1483);
    addGroup(contract, "optContractWeergave", {1484, 1485});
    for (int index = 0; index < 5; ++index) {
        const QByteArray name = QStringLiteral("cboContractNotatie_%1").arg(index).toLatin1();
        // Kept, loaded and saved, never shown.
        addCombo(contract, name.constData())->setVisible(false);
    }

    QWidget* interval = frame(first, "fraInterval", 1462);
    label(interval, "lblAutoPowerOff", 1480);
    QLineEdit* powerOff = textBox(interval, "txtAutoPowerOff");
    limitTyping(powerOff, 2);
    label(interval, "lblSeconds", 1481);
    label(interval, "lblVerification", 1482);
    addCombo(interval, "cmbWachttijd");

    QWidget* optional = frame(first, "fraOptional", 1464);
    addCheck(optional, "chkLeadCard", 1486);
    addCheck(optional, "chkValidateLeadCard", 1659);
    addCheck(optional, "chkMemberNumbers", 1487);
    addCheck(optional, "chkMemberNumbersCompulsory", 1497);
    addCheck(optional, "chkEnterNumbersEachRound", 1660);
    addCheck(optional, "chkPreloadMemberNumbers", 1661);
    addCheck(optional, "chkNumberValidation", 1590);
    addCombo(optional, "cboValidationRule");

    QWidget* handRecord = frame(first, "fraHandRecord", 1502);
    addCheck(handRecord, "chkValidateHandRecord", 1503);

    // Second page.
    QWidget* handRecords = frame(second, "fraHandRecords", 1601);
    addCheck(handRecords, "chkViewHandrecords", 1602);
    addCheck(handRecords, "chkEnterHandrecords", 1603);
    addGroup(handRecords, "optEnterHandRecord", {1611, 1612});

    QWidget* ranking = frame(second, "fraRanking", 1591);
    label(ranking, "lblRanking", 1592);
    addCombo(ranking, "cboRanking");
    addCheck(ranking, "chkGameSummary", 1593);
    addGroup(ranking, "optSummaryPoints", {1598, 1597});

    QWidget* names = frame(second, "fraPlayerNames", 1563);
    addGroup(names, "optPlayernames", {1564, 1565, 1566});
    m_nameSettingsButton = new QPushButton(names);
    m_nameSettingsButton->setObjectName(QStringLiteral("cmdNameSettings"));
    TagCaption(m_nameSettingsButton, 1576);
    names->layout()->addWidget(m_nameSettingsButton);

    QWidget* recording = frame(second, "fraRecording", 1567);
    for (int index = 0; index < 4; ++index) {
        const QByteArray name = QStringLiteral("chkRecording_%1").arg(index).toLatin1();
        addCheck(recording, name.constData(), 1568 + index);
    }

    QWidget* pairEntry = frame(second, "fraPairNumberEntry", 1547);
    addGroup(pairEntry, "optPairNumberEntry", {1548, 1549, 1550});

    QWidget* display = frame(second, "fraDisplay", 1546);
    addCheck(display, "chkScoreRecap", 1543);
    addCheck(display, "chkShowScoreRecapAutomatically", 1599);
    addCheck(display, "chkBoardsToGo", 1533);
    addCheck(display, "chkNextSeatings", 1542);

    QWidget* director = frame(second, "fraDirector", 1531);
    label(director, "lblPIN", 1532);
    QLineEdit* pin = textBox(director, "txtPIN");
    limitTyping(pin, 4);
    InstallNumericKeyFilter(pin, false, true);
    addCheck(director, "chkAllowScoreErase", 1544);
    addCheck(director, "chkNoPlayByTD", 1545);
    addCheck(director, "chkTDcall", 1677);

    addCheck(second, "chkFirstBoardManually", 1621);
    addCheck(second, "chkRESETFunctionKey", 1555);
    addCheck(second, "chkAutoBoardNumber", 1534);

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
    const auto button = [this](QWidget* parent, const char* name, int textId) {
        auto* push = new QPushButton(parent);
        push->setObjectName(QLatin1String(name));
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
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this,
            [this] { reported([this] { SaveTerminalOptions(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_nameSettingsButton, &QPushButton::clicked, this, [this] { m_names->exec(); });
    connect(m_update, &QPushButton::clicked, this,
            [this] { reported([this] { cmdUpdateCurrentProfile_Click(); }); });
    connect(m_saveAs, &QPushButton::clicked, this,
            [this] { reported([this] { cmdSaveAsNewProfile_Click(); }); });
    connect(m_delete, &QPushButton::clicked, this,
            [this] { reported([this] { cmdDeleteProfile_Click(); }); });
    connect(m_profiles, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            reported([this] { cboExistingProfiles_Click(); });
    });
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { ShowTabFrame(m_tabs, m_pages); });
}

// ---------------------------------------------------------------------------------------------
// Dependency rules: wired to value changes, so that code and director run the same rules and a
// value set to what it already is runs none.

void frmOptionsTallymaker::connectRules() {
    const auto onToggle = [this](const char* name, auto rule) {
        connect(m_controls->check(QLatin1String(name)), &QCheckBox::toggled, this, rule);
    };
    onToggle("chkOverzicht", [this] { ruleShowResults(); });
    onToggle("chkLeadCard", [this] { ruleLeadCard(true); });
    onToggle("chkMemberNumbers", [this] { ruleMemberNumbers(true); });
    onToggle("chkEnterNumbersEachRound", [this] { ruleNumbersEachRound(true); });
    onToggle("chkNumberValidation", [this] { ruleNumberValidation(); });
    onToggle("chkAutoBoardNumber", [this] { ruleAutoBoardNumber(); });
    onToggle("chkScoreRecap", [this] { ruleScoreRecap(); });
    onToggle("chkGameSummary", [this] { ruleGameSummary(); });
    onToggle("chkEnterHandrecords", [this] { ruleEnterHandRecords(); });
    for (int index = 0; index < 4; ++index) {
        const QByteArray name = QStringLiteral("chkRecording_%1").arg(index).toLatin1();
        onToggle(name.constData(), [this] { ruleRecording(); });
    }
    connect(m_controls->combo(QStringLiteral("cboRanking")), &QComboBox::currentIndexChanged, this,
            [this] { ruleRanking(); });
    connect(m_groups.value(QStringLiteral("optPlayernames")), &QButtonGroup::idToggled, this,
            [this](int id, bool checked) {
                if (checked)
                    rulePlayerNames(id);
            });
    connect(m_groups.value(QStringLiteral("optSettings")), &QButtonGroup::idToggled, this,
            [this](int, bool checked) {
                if (checked)
                    reported([this] { optSettings_Click(); });
            });
}

void frmOptionsTallymaker::ruleShowResults() {
    const bool on = m_controls->check(QStringLiteral("chkOverzicht"))->isChecked();
    for (const char* name : {"chkEigenScore", "chkRepeatResults"})
        m_controls->check(QLatin1String(name))->setEnabled(on);
    m_controls->combo(QStringLiteral("cboMaxResults"))->setEnabled(on);
    m_maxResultsLabel->setEnabled(on);
    m_controls->combo(QStringLiteral("cboResultsOverviewType"))->setEnabled(on);
}

void frmOptionsTallymaker::ruleLeadCard(bool changed) {
    const bool on = m_controls->check(QStringLiteral("chkLeadCard"))->isChecked();
    QCheckBox* validate = m_controls->check(QStringLiteral("chkValidateLeadCard"));
    validate->setEnabled(on);
    if (!on && changed)
        validate->setChecked(false);
}

void frmOptionsTallymaker::ruleMemberNumbers(bool changed) {
    const bool on = m_controls->check(QStringLiteral("chkMemberNumbers"))->isChecked();
    for (const char* name :
         {"chkMemberNumbersCompulsory", "chkNumberValidation", "chkEnterNumbersEachRound"}) {
        QCheckBox* box = m_controls->check(QLatin1String(name));
        box->setEnabled(on);
        if (!on && changed)
            box->setChecked(false);
    }
}

void frmOptionsTallymaker::ruleNumbersEachRound(bool changed) {
    const bool on = m_controls->check(QStringLiteral("chkEnterNumbersEachRound"))->isChecked();
    QCheckBox* preload = m_controls->check(QStringLiteral("chkPreloadMemberNumbers"));
    preload->setEnabled(on);
    if (!on && changed)
        preload->setChecked(false);
}

void frmOptionsTallymaker::ruleNumberValidation() {
    m_controls->combo(QStringLiteral("cboValidationRule"))
        ->setEnabled(m_controls->check(QStringLiteral("chkNumberValidation"))->isChecked());
}

void frmOptionsTallymaker::ruleAutoBoardNumber() {
    m_controls->check(QStringLiteral("chkFirstBoardManually"))
        ->setEnabled(m_controls->check(QStringLiteral("chkAutoBoardNumber"))->isChecked());
}

void frmOptionsTallymaker::ruleScoreRecap() {
    const bool on = m_controls->check(QStringLiteral("chkScoreRecap"))->isChecked();
    m_controls->check(QStringLiteral("chkAllowScoreErase"))->setEnabled(on);
    m_controls->check(QStringLiteral("chkShowScoreRecapAutomatically"))->setEnabled(on);
}

void frmOptionsTallymaker::ruleRanking() {
    QCheckBox* summary = m_controls->check(QStringLiteral("chkGameSummary"));
    if (m_controls->combo(QStringLiteral("cboRanking"))->currentIndex() != 0) {
        summary->setEnabled(true);
        return;
    }
    summary->setChecked(false);
    summary->setEnabled(false);
}

void frmOptionsTallymaker::ruleGameSummary() {
    const bool on = m_controls->check(QStringLiteral("chkGameSummary"))->isChecked();
    for (QAbstractButton* button : m_groups.value(QStringLiteral("optSummaryPoints"))->buttons())
        button->setEnabled(on);
}

void frmOptionsTallymaker::ruleRecording() {
    const bool play = m_controls->check(QStringLiteral("chkRecording_1"))->isChecked();
    m_controls->check(QStringLiteral("chkRecording_2"))->setEnabled(play);
    m_controls->check(QStringLiteral("chkRecording_3"))->setEnabled(play);
}

void frmOptionsTallymaker::ruleEnterHandRecords() {
    const bool on = m_controls->check(QStringLiteral("chkEnterHandrecords"))->isChecked();
    for (QAbstractButton* button : m_groups.value(QStringLiteral("optEnterHandRecord"))->buttons())
        button->setEnabled(on);
}

void frmOptionsTallymaker::rulePlayerNames(int index) {
    m_nameSettingsButton->setEnabled(index != 0);
}

// After a load that may have set a governing option to the value it already had: the enabled
// states follow the values shown, and nothing is cleared.
void frmOptionsTallymaker::refreshDependentStates() {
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
    QCheckBox* summary = m_controls->check(QStringLiteral("chkGameSummary"));
    summary->setEnabled(m_controls->combo(QStringLiteral("cboRanking"))->currentIndex() != 0);
    rulePlayerNames(m_groups.value(QStringLiteral("optPlayernames"))->checkedId());
}

// ---------------------------------------------------------------------------------------------
// Opening.

void frmOptionsTallymaker::guarded(int step, const std::function<void()>& work) {
    try {
        work();
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(kForm + QStringLiteral(" Form_Load"), error, step));
    }
}

void frmOptionsTallymaker::reported(const std::function<void()>& work) {
    try {
        work();
    } catch (const TmError& error) {
        ShowErrorMessage(error, kForm);
    }
}

void frmOptionsTallymaker::loadForm() {
    guarded(1, [this] {
        m_skipUnsavedCheckOnce = true;
        m_reloadProfile = false;
        m_serverType = Link.ServerFound ? GetServerType() : 0;
    });
    m_names = new frmNameSettings(this);
    m_groups.insert(QStringLiteral("optNameSource"), m_names->nameSource());
    buildControls();
    m_controls = std::make_unique<TerminalOptionControls>(QList<QWidget*>{this, m_names}, m_groups);
    connectRules();
    guarded(3, [this] {
        LocalizeControls(this);
        setWindowTitle(textWithout(229) + QStringLiteral(" - ") + textWithout(2474));
        m_tabs->setTabText(0, textWithout(2474));
    });
    guarded(4, [this] {
        const auto fill = [this](const char* name, std::initializer_list<int> textIds) {
            QComboBox* list = m_controls->combo(QLatin1String(name));
            for (const int id : textIds)
                list->addItem(GetText(id));
            list->setCurrentIndex(-1);
        };
        fill("cboResultEntry", {1476, 1477, 1496});
        fill("cboResultsOverviewType", {1528, 1529, 1530, 1573, 1574, 1575});
        fill("cboRanking", {1594, 1595, 1596});
    });
    guarded(5, [this] {
        if (!SessionSettingsSource::current().sessionOpen()) {
            QAbstractButton* scoring = m_groups.value(QStringLiteral("optSettings"))->button(0);
            scoring->setText(scoring->text() + QStringLiteral("  (") + GetText(1489) +
                             QStringLiteral(")"));
        }
    });
    guarded(6, [this] { applyPageLayout(); });
    guarded(7, [this] { fillLists(); });
    guarded(8, [this] {
        m_controls->combo(QStringLiteral("cboResultsOverviewType"))
            ->setVisible(GetLastUsedServerType() == 4);
    });
    // Step 9 of the original opening (the second-model options from the settings) is part of
    // the registry load that the source choice runs next.
    guarded(10, [this] {
        m_groups.value(QStringLiteral("optSettings"))
            ->button(GetOverrideDbSettings() ? 1 : 0)
            ->setChecked(true);
    });
    guarded(11, [this] {
        m_tabs->setCurrentIndex(0);
        ShowTabFrame(m_tabs, m_pages);
    });
    guarded(12, [this] { openProfiles(); });
    guarded(13, [this] { m_profileSnapshot = GetCtrlStr(); });
}

void frmOptionsTallymaker::applyPageLayout() {
    PageLayoutInputs inputs;
    inputs.serverFound = Link.ServerFound;
    inputs.connectedServerType = m_serverType;
    inputs.companionPresent = CompanionProgramPresent();
    inputs.lastUsedServerType = GetLastUsedServerType();
    inputs.language = GetLanguage();
    m_layout = DecidePageLayout(inputs);
    m_frames.value(QStringLiteral("fraHandRecord"))->setVisible(m_layout.recorder);
    if (m_layout.reduce) {
        m_frames.value(QStringLiteral("fraOptional"))->setVisible(false);
        findChild<QLabel*>(QStringLiteral("lblResultEntry"))->setVisible(false);
        for (const char* name : {"cboResultEntry"})
            m_controls->combo(QLatin1String(name))->setVisible(false);
        for (const char* name : {"chkSendContract", "chkShowPairNumbers", "chkBoardOrder"})
            m_controls->check(QLatin1String(name))->setVisible(false);
    }
    if (m_layout.recorder) {
        for (const char* name : {"fraResults", "fraBehaviour", "fraOptional"})
            m_frames.value(QLatin1String(name))->setVisible(false);
    }
    if (m_layout.singlePage) {
        m_tabs->removeTab(1);
        m_pages[1]->setVisible(false);
        m_pages.removeLast();
    }
}

void frmOptionsTallymaker::fillLists() {
    QComboBox* maxResults = m_controls->combo(QStringLiteral("cboMaxResults"));
    int itemData = 1;
    FillNumberCombo(1, 127, 1, maxResults, itemData);
    maxResults->insertItem(0, GetText(2713));
    maxResults->setCurrentIndex(0);
    QComboBox* wait = m_controls->combo(QStringLiteral("cmbWachttijd"));
    itemData = 1;
    FillNumberCombo(1, 7, 1, wait, itemData);
    wait->setCurrentIndex(-1);
    QComboBox* rules = m_controls->combo(QStringLiteral("cboValidationRule"));
    rules->clear();
    rules->addItems({QStringLiteral("American Contract Bridge League (ACBL)"),
                     QStringLiteral("F\u00E9d\u00E9ration Fran\u00E7aise de Bridge (FFB)"),
                     QStringLiteral("Australian Bridge Federation (ABF)"),
                     QStringLiteral("Japan Contract Bridge League (JCBL)")});
    rules->setCurrentIndex(-1);
    for (int index = 0; index < 4; ++index) {
        QComboBox* suit = m_controls->combo(QStringLiteral("cboContractNotatie_%1").arg(index));
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            suit->addItem(QString(QLatin1Char(letter)));
        suit->setCurrentIndex(-1);
    }
    QComboBox* noTrump = m_controls->combo(QStringLiteral("cboContractNotatie_4"));
    noTrump->addItems({QStringLiteral("SA"), QStringLiteral("NT")});
    noTrump->setCurrentIndex(-1);
}

// ---------------------------------------------------------------------------------------------
// The settings.

const SettingKey& frmOptionsTallymaker::autoPowerOffKey() const {
    return m_serverType == 2 ? SettingKeys::AutoPowerOffPeriodRecorder
                             : SettingKeys::AutoPowerOffPeriod;
}

void frmOptionsTallymaker::LoadOptionsFromRegistry() {
    UnlockAllOptions();
    for (const TerminalOption& option : TerminalOptions()) {
        // One option that cannot be read leaves its control as it was; the others still load.
        guarded(0, [&] {
            const SettingKey& key = option.setting == &SettingKeys::AutoPowerOffPeriod
                                        ? autoPowerOffKey()
                                        : *option.setting;
            m_controls->setFromStored(option, StoredOptionText(key));
        });
    }
    refreshDependentStates();
}

bool frmOptionsTallymaker::ownSettingsChosen() const {
    return m_groups.value(QStringLiteral("optSettings"))->button(1)->isChecked();
}

bool frmOptionsTallymaker::lockedMode() const {
    return !ownSettingsChosen() && SessionSettingsSource::current().sessionOpen();
}

// Every check comes before the first write: a refused value leaves the settings as they were.
bool frmOptionsTallymaker::checkBeforeSave() {
    QLineEdit* powerOff = m_controls->text(QStringLiteral("txtAutoPowerOff"));
    // A value the session database locked is not written, so it is not checked either.
    const bool powerOffWritten = !lockedMode() || !TerminalOptionControls::isLocked(powerOff);
    const int seconds = LeadingNumber(powerOff->text());
    if (powerOffWritten && (seconds < 5 || seconds > 99)) {
        m_tabs->setCurrentIndex(0);
        MsgBox(GetText(1043), PromptButtons::Ok, PromptIcon::Exclamation);
        if (powerOff->isEnabled())
            powerOff->setFocus();
        return false;
    }
    if (m_controls->text(QStringLiteral("txtPIN"))->text().size() != 4) {
        MsgBox(GetText(1172), PromptButtons::Ok, PromptIcon::Exclamation);
        return false;
    }
    if (m_controls->check(QStringLiteral("chkNumberValidation"))->isChecked() &&
        m_controls->combo(QStringLiteral("cboValidationRule"))->currentIndex() < 0) {
        MsgBox(GetText(1173), PromptButtons::Ok, PromptIcon::Exclamation);
        return false;
    }
    return true;
}

void frmOptionsTallymaker::SaveTerminalOptions() {
    if (!checkBeforeSave())
        return;
    try {
        const bool locked = lockedMode();
        SaveOptionText(SettingKeys::OverrideDbSettings,
                       ownSettingsChosen() ? QStringLiteral("yes") : QStringLiteral("no"));
        for (const TerminalOption& option : TerminalOptions()) {
            if (locked && option.lockedSaveSkips &&
                TerminalOptionControls::isLocked(m_controls->lockControl(option)))
                continue;
            const SettingKey& key = option.setting == &SettingKeys::AutoPowerOffPeriod
                                        ? autoPowerOffKey()
                                        : *option.setting;
            SaveOptionText(key, m_controls->storedForm(option));
        }
    } catch (const TmError& error) {
        ShowErrorMessage(error, kForm);
        return;
    }
    if (Link.PacketMode == 0)
        UpdateScoreCalculationSetting([] { return SessionScoringGroups(Session.SessionDatabase); });
    if (ownSettingsChosen()) {
        WriteProfileFile();
        m_profileSnapshot = GetCtrlStr();
    }
    done(QDialog::Accepted);
}

// ---------------------------------------------------------------------------------------------
// The session database's values.

void frmOptionsTallymaker::optSettings_Click() {
    const bool scoringProgram = !ownSettingsChosen();
    if (m_profiles->currentIndex() < 0) {
        LoadOptionsFromRegistry();
    } else if (!scoringProgram) {
        UnlockAllOptions();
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
    for (const TerminalOption* option : DatabaseOrderedOptions()) {
        if (!source.settingsFieldExists(option->twin()))
            continue;
        const std::optional<QVariant> value = source.firstRowValue(option->twin());
        if (!value)
            return; // no row: nothing is locked
        if (!m_controls->setFromDatabase(*option, *value))
            continue;
        if (option->widget == OptionWidget::Group) {
            QButtonGroup* group = m_controls->group(option->controlName());
            for (QAbstractButton* button : group->buttons())
                button->setEnabled(false);
            TerminalOptionControls::lock(group->button(0));
            continue;
        }
        TerminalOptionControls::lock(m_controls->lockControl(*option));
        if (option->setting == &SettingKeys::MaxResults)
            m_maxResultsLabel->setEnabled(false);
        if (option->widget == OptionWidget::Rule)
            m_controls->combo(QStringLiteral("cboValidationRule"))->setEnabled(false);
    }
}

void frmOptionsTallymaker::UnlockAllOptions() {
    const auto enable = [this](std::initializer_list<const char*> names, bool on) {
        for (const char* name : names) {
            if (QWidget* control = findChild<QWidget*>(QLatin1String(name)))
                control->setEnabled(on);
        }
    };
    const auto enableGroup = [this](const char* name) {
        for (QAbstractButton* button : m_groups.value(QLatin1String(name))->buttons())
            button->setEnabled(true);
    };
    enable({"chkOverzicht", "chkEigenScore", "cboMaxResults", "chkRepeatResults",
            "chkShowPercentage", "chkGroupSections", "cboResultEntry", "chkShowPairNumbers",
            "chkSendContract", "chkBoardOrder", "txtAutoPowerOff", "cmbWachttijd", "chkLeadCard",
            "chkMemberNumbers", "chkMemberNumbersCompulsory", "txtPIN", "cboResultsOverviewType",
            "cboRanking"},
           true);
    enableGroup("optScorePerspective");
    enableGroup("optContractWeergave");
    m_controls->combo(QStringLiteral("cboRanking"))->setCurrentIndex(-1);
    m_controls->check(QStringLiteral("chkGameSummary"))->setChecked(false);
    enable({"chkFirstBoardManually", "chkAllowScoreErase", "chkShowScoreRecapAutomatically"},
           false);
    enable({"chkAutoBoardNumber", "chkBoardsToGo", "chkNextSeatings", "chkScoreRecap",
            "chkNoPlayByTD", "chkTDcall", "chkRecording_0", "chkRecording_1"},
           true);
    m_controls->check(QStringLiteral("chkRecording_1"))->setChecked(false);
    enable({"chkViewHandrecords", "chkEnterHandrecords", "chkRESETFunctionKey"}, true);
    enableGroup("optPairNumberEntry");
    enableGroup("optPlayernames");
    enableGroup("optNameSource");
    m_names->leadingZero()->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Profiles.

QString frmOptionsTallymaker::profilePath(const QString& name) const {
    return GetTMProfileLocation() + QLatin1Char('/') + name + kProfileExtension;
}

bool frmOptionsTallymaker::FillProfileList() {
    const QSignalBlocker blocker(m_profiles);
    m_profiles->clear();
    const QStringList files =
        QDir(GetTMProfileLocation())
            .entryList({QStringLiteral("*") + kProfileExtension}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        m_profiles->addItem(file.left(file.size() - kProfileExtension.size()));
    m_profiles->setCurrentIndex(-1);
    return m_profiles->count() > 0;
}

void frmOptionsTallymaker::ControlsToProfile() {
    clsIniFile ini;
    for (const TerminalOption& option : TerminalOptions())
        ini.WriteTo(Options.ProfileIniData, option.sectionName(), option.key(),
                    m_controls->profileForm(option));
}

void frmOptionsTallymaker::WriteProfileFile() {
    ControlsToProfile();
    clsIniFile().WriteIniFile(Options.ProfileIniData);
}

void frmOptionsTallymaker::ProfileToControls() {
    clsIniFile ini;
    const QString missing = QStringLiteral("\x01missing");
    for (const TerminalOption& option : TerminalOptions()) {
        const QString defaultText =
            option.setting == &SettingKeys::TM2OverviewResults ? QStringLiteral("0") : missing;
        const QString text =
            ini.ReadFrom(Options.ProfileIniData, option.sectionName(), option.key(), defaultText);
        guarded(0, [&] {
            m_controls->setFromProfile(option, text == missing ? std::nullopt
                                                               : std::optional<QString>(text));
        });
    }
    refreshDependentStates();
}

void frmOptionsTallymaker::ReadProfileFile() {
    clsIniFile().LoadIniFile(Options.ProfileIniData);
    ProfileToControls();
}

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
    m_delete->setEnabled(enable && m_profiles->count() > 1);
}

bool frmOptionsTallymaker::TestItemIsInComboBox(const QString& item) const {
    for (int index = 0; index < m_profiles->count(); ++index) {
        if (m_profiles->itemText(index).toLower() == item.toLower())
            return true;
    }
    return false;
}

QString frmOptionsTallymaker::GetCtrlStr() const {
    return m_controls->fingerprint();
}

void frmOptionsTallymaker::updateDeleteButton() {
    m_delete->setEnabled(m_profiles->count() > 1);
}

void frmOptionsTallymaker::selectProfile(const QString& name) {
    const int index = m_profiles->findText(name, Qt::MatchFixedString);
    if (index >= 0)
        m_profiles->setCurrentIndex(index);
}

void frmOptionsTallymaker::openProfiles() {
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
    if (name == m_lastSelectedProfile && !m_reloadProfile)
        return;
    m_lastSelectedProfile = name;
    if (m_skipUnsavedCheckOnce || m_reloadProfile) {
        m_skipUnsavedCheckOnce = false;
    } else if (GetCtrlStr() != m_profileSnapshot &&
               MsgBox(GetText(1167), PromptButtons::YesNo, PromptIcon::Question) ==
                   PromptResult::Yes) {
        WriteProfileFile();
    }
    Options.ProfileIniData.FileName = profilePath(name);
    if (ownSettingsChosen() && QFile::exists(Options.ProfileIniData.FileName)) {
        ReadProfileFile();
        SaveOptionText(SettingKeys::LastUsedProfile, name);
        m_profileSnapshot = GetCtrlStr();
        m_reloadProfile = false;
    }
}

void frmOptionsTallymaker::cmdUpdateCurrentProfile_Click() {
    const QString name = m_profiles->currentText();
    clsIniFile().ClearIniData(Options.ProfileIniData);
    Options.ProfileIniData.FileName = profilePath(name);
    SaveOptionText(SettingKeys::LastUsedProfile, name);
    WriteProfileFile();
    m_profileSnapshot = GetCtrlStr();
    MsgBox(GetText(1164).replace(QStringLiteral("%p"), name), PromptButtons::Ok,
           PromptIcon::Exclamation);
}

void frmOptionsTallymaker::cmdSaveAsNewProfile_Click() {
    QString name;
    for (;;) {
        name = ValidateProfileName().trimmed();
        if (name.isEmpty() || !TestItemIsInComboBox(name))
            break;
        MsgBox(GetText(1166), PromptButtons::Ok, PromptIcon::Exclamation);
    }
    if (name.isEmpty())
        return;
    clsIniFile().ClearIniData(Options.ProfileIniData);
    Options.ProfileIniData.FileName = profilePath(name);
    SaveOptionText(SettingKeys::LastUsedProfile, name);
    WriteProfileFile();
    m_profileSnapshot = GetCtrlStr();
    FillProfileList();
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
    if (QFile::exists(path))
        QFile::remove(path); // a file that stays is listed again, nothing is said
    FillProfileList();
    m_lastSelectedProfile.clear();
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
    SaveOptionText(SettingKeys::LastUsedProfile, m_profiles->currentText());
    m_profileSnapshot = GetCtrlStr();
}

// ---------------------------------------------------------------------------------------------
// Closing.

void frmOptionsTallymaker::queryUnload() {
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
        m_closing = true;
        queryUnload();
        pubShowAtNewSession = false;
        m_unloaded = true;
    }
    QDialog::done(result);
}

} // namespace tally
