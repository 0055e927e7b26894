/*
 * Presents the general options on six tabs and moves their values between the stored settings, the
 * controls and the base station. The constructor builds empty controls; Form_Load fills them in
 * numbered steps that can fail one by one. Edits stay in the controls until cmdOK_Click collects
 * them into one SettingChanges, sends the power-off period and, if m_pagerTabIsDirty is set,
 * writes the pager list. The pager rows are kept only in lvwPagers, which is read back for saving.
 * Loading the tournament database is the exception: it acts at once, whatever button closes the
 * dialog.
 */
#include "options/OptionsGeneral.h"

#include "common/DialogHelpers.h"
#include "common/FileHelpers.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/DatabaseRepair.h"
#include "database/PlayerFiles.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "options/FormLoadStep.h"
#include "options/SelectFolder.h"
#include "pager/DirectorPager.h"
#include "pager/frmPagers.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tally {

namespace {

// Units per entry of the power-off list in the value exchanged with the base station: entry 3 is
// sent as 48, and 48 is shown as entry 3.
constexpr int kPowerOffStep = 16;
// The stored average-plus value of the first list entry: "2 imp" is entry 0 and stored as 2, "3
// imp" is entry 1 and stored as 3.
constexpr int kAveragePlusBase = 2;

// Creates one radio button for each array element and names it by its index, such as "optMode_0".
// The array is taken by reference so that N comes from its declaration, and a group enlarged there
// gets its extra buttons without a change here. The button group belongs to the parent widget and
// is deleted with it.
template <size_t N>
void makeOptions(QRadioButton* (&options)[N], const char* name, QWidget* parent, QLayout* layout) {
    auto* group = new QButtonGroup(parent);
    for (size_t i = 0; i < N; ++i) {
        options[i] = Named(new QRadioButton(parent), QStringLiteral("%1_%2").arg(name).arg(i));
        group->addButton(options[i]);
        layout->addWidget(options[i]);
    }
}

// Gives the buttons their texts in index order. The list must not hold more numbers than the group
// has buttons, because the index is not checked; with fewer, the last buttons keep the text they
// have.
template <size_t N>
void captionOptions(QRadioButton* (&options)[N], std::initializer_list<int> ids) {
    size_t i = 0;
    for (const int id : ids)
        options[i++]->setText(GetText(id));
}

template <size_t N> int selectedIndex(QRadioButton* const (&options)[N]) {
    return GetSelectedOptionIndex(QList<QRadioButton*>(std::begin(options), std::end(options)));
}

// Chooses the button of a stored index; an index that names none leaves the group without
// a choice.
template <size_t N> void choose(QRadioButton* (&options)[N], int index) {
    if (index >= 0 && index < static_cast<int>(N))
        options[index]->setChecked(true);
}

// Selects nothing for an index outside the list, so a stored value that no entry stands for is not
// shown as some other choice: index 2 in a list of two entries becomes -1.
void selectEntry(QComboBox* list, int index) {
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

} // namespace

// The pager may be null; Form_Load and cmdSendTestMessage_Click test for that. The two inner
// dialogs are opened through function members, so the click handlers do not run them directly. The
// folder picker is gone when its function returns, and the handlers fetch the chosen folder from
// frmSelectFolder::pub_strFolder().
frmOptionsGeneral::frmOptionsGeneral(DirectorPager* pager, QWidget* parent)
    : QDialog(parent), m_pager(pager) {
    setObjectName(QStringLiteral("frmOptionsGeneral"));
    runPagerDialog = [](frmPagers& dialog) { RunModal(dialog); };
    runFolderPicker = [this] {
        frmSelectFolder picker(this);
        RunModal(picker);
    };
    buildControls();
}

void frmOptionsGeneral::buildControls() {
    tabOptions = Named(new QTabBar(this), QStringLiteral("tabOptions"));
    // The order here is the order of the tabs. ShowTabFrame works with this list, and the tab
    // texts in Form_Load are given in the same order, so a tab added or moved has to change in
    // both places.
    m_frames = {buildGeneralTab(),        buildViewTab(),           buildLocationsTab(),
                buildScoringProgramTab(), buildScoringMethodsTab(), buildPagerTab()};
    for (int i = 0; i < m_frames.size(); ++i) {
        tabOptions->addTab(QString());
        m_frames[i]->setObjectName(QStringLiteral("fraOptions_%1").arg(i));
    }
    // The object name differs from the member name: a search by name finds this button as
    // "cmdClose", not "cmdOK".
    cmdOK = Named(new QPushButton(this), QStringLiteral("cmdClose"));
    cmdOK->setDefault(true);
    cmdCancel = Named(new QPushButton(this), QStringLiteral("cmdCancel"));
    cmdHelp = Named(new QPushButton(this), QStringLiteral("cmdHelp"));
    cmdHelp->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabOptions);
    layout->addLayout(StackTabFrames(m_frames));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdHelp);
    layout->addLayout(buttons);

    // Connected only after the tabs exist, since adding the first tab already changes the current
    // index. Form_Load shows the first frame itself.
    connect(tabOptions, &QTabBar::currentChanged, this,
            [this] { ShowTabFrame(tabOptions, m_frames); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

// Adds a named group box to the parent and gives it a vertical layout of its own. The parent must
// already have a layout, which is why each tab creates its layout before its first call. The title
// stays empty until Form_Load finds the box by name.
QGroupBox* frmOptionsGeneral::frame(QWidget* parent, const char* name) {
    auto* box = Named(new QGroupBox(parent), QLatin1String(name));
    new QVBoxLayout(box);
    parent->layout()->addWidget(box);
    return box;
}

// Puts the label into the parent's layout at once. A list it belongs to is therefore created
// before the call, to serve as buddy, but added to the layout after it, so that the label stands
// above its list.
QLabel* frmOptionsGeneral::caption(QWidget* parent, const char* name, QWidget* buddy) {
    auto* label = Named(new QLabel(parent), QLatin1String(name));
    label->setBuddy(buddy);
    parent->layout()->addWidget(label);
    return label;
}

// Builds the mode, program and server boxes. No text is set here: Form_Load finds the plain labels
// and boxes by the names given here, so a name changed here has to change there too.
QWidget* frmOptionsGeneral::buildGeneralTab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    QGroupBox* mode = frame(tab, "fraMode");
    makeOptions(optMode, "optMode", mode, mode->layout());

    QGroupBox* program = frame(tab, "fraProgramSettings");
    chkShutDown = Named(new QCheckBox(program), QStringLiteral("chkShutDown"));
    chkEraseRecords = Named(new QCheckBox(program), QStringLiteral("chkEraseRecords"));
    chkShowOptionsAtNewSession =
        Named(new QCheckBox(program), QStringLiteral("chkShowOptionsAtNewSession"));
    for (QWidget* box : {chkShutDown, chkEraseRecords, chkShowOptionsAtNewSession})
        program->layout()->addWidget(box);

    QGroupBox* server = frame(tab, "fraServer");
    chkDisableServerDetection =
        Named(new QCheckBox(server), QStringLiteral("chkDisableServerDetection"));
    server->layout()->addWidget(chkDisableServerDetection);
    caption(server, "lblDisableServerNote");
    chkAutoInsertRecoveryScores =
        Named(new QCheckBox(server), QStringLiteral("chkAutoInsertRecoveryScores"));
    server->layout()->addWidget(chkAutoInsertRecoveryScores);
    caption(server, "lblTallymakerII");
    cboUSBAutoPowerOff = Named(new QComboBox(server), QStringLiteral("cboUSBAutoPowerOff"));
    // Kept in a member, unlike the other labels of this tab, because loadAutoPowerOff enables and
    // disables it together with its list.
    lblAutoPowerOff = caption(server, "lblAutoPowerOff", cboUSBAutoPowerOff);
    server->layout()->addWidget(cboUSBAutoPowerOff);
    layout->addStretch();
    return tab;
}

QWidget* frmOptionsGeneral::buildViewTab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    QGroupBox* display = frame(tab, "fraDisplay");
    cboResultTPC = Named(new QComboBox(display), QStringLiteral("cboResultTPC"));
    caption(display, "lblResultTPC", cboResultTPC);
    display->layout()->addWidget(cboResultTPC);
    chkUpdateReport = Named(new QCheckBox(display), QStringLiteral("chkUpdateReport"));
    display->layout()->addWidget(chkUpdateReport);
    QGroupBox* matrix = frame(tab, "fraResultMatrix");
    caption(matrix, "lblResultMatrix");
    makeOptions(optResultMatrix, "optResultMatrix", matrix, matrix->layout());
    caption(matrix, "lblMatrixContractScorepoints");
    // Shares its box with the options above. The separate button group that makeOptions creates
    // for each set keeps them independent; radio buttons of one parent without groups would allow
    // a single choice among all of them.
    makeOptions(optMatrixContractScorepoints, "optMatrixContractScorepoints", matrix,
                matrix->layout());
    layout->addStretch();
    return tab;
}

// Builds the same box for each folder group: three choices, the folder's label and a button to
// pick one. The choices of all groups share one array, three to a group: choice 2 of group 1 has
// index 1 * 3 + 2 = 5, and 5 / 3 gives the group back.
QWidget* frmOptionsGeneral::buildLocationsTab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    for (int group = 0; group < kFolderGroups; ++group) {
        auto* box = Named(new QGroupBox(tab), QStringLiteral("fraFileLocation_%1").arg(group));
        auto* boxLayout = new QVBoxLayout(box);
        auto* buttons = new QButtonGroup(box);
        for (int i = 0; i < 3; ++i) {
            const int index = group * 3 + i;
            optFileLocation[index] =
                Named(new QRadioButton(box), QStringLiteral("optFileLocation_%1").arg(index));
            buttons->addButton(optFileLocation[index]);
            boxLayout->addWidget(optFileLocation[index]);
            // The clicked signal comes from the user's click and not from setChecked, so
            // loadFolderGroup calls the handler itself after it has chosen a button.
            connect(optFileLocation[index], &QRadioButton::clicked, this,
                    [this, index] { optFileLocation_Click(index); });
        }
        lblFileLocation[group] =
            Named(new QLabel(box), QStringLiteral("lblFileLocation_%1").arg(group));
        // A long folder breaks at its separators rather than widening the dialog.
        lblFileLocation[group]->setWordWrap(true);
        cmdSelectFolder[group] =
            Named(new QPushButton(box), QStringLiteral("cmdSelectFolder_%1").arg(group));
        boxLayout->addWidget(lblFileLocation[group]);
        boxLayout->addWidget(cmdSelectFolder[group], 0, Qt::AlignLeft);
        connect(cmdSelectFolder[group], &QPushButton::clicked, this,
                [this, group] { cmdSelectFolder_Click(group); });
        layout->addWidget(box);
    }
    layout->addStretch();
    return tab;
}

QWidget* frmOptionsGeneral::buildScoringProgramTab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    cboScoringProgram = Named(new QComboBox(tab), QStringLiteral("cboScoringProgram"));
    caption(tab, "lblScoringProgram", cboScoringProgram);
    layout->addWidget(cboScoringProgram);
    // Holds everything that concerns ACBLscore alone, so cboScoringProgram_Click can show or hide
    // it as one piece.
    fraACBLscore = frame(tab, "fraACBLscore");
    QWidget* acbl = fraACBLscore;
    caption(acbl, "lblClubPlayerNames");
    chkACBLScore_LoadPlayerDB =
        Named(new QCheckBox(acbl), QStringLiteral("chkACBLScore_LoadPlayerDB"));
    acbl->layout()->addWidget(chkACBLScore_LoadPlayerDB);
    auto* location = new QHBoxLayout;
    location->addWidget(Named(new QLabel(acbl), QStringLiteral("lblCurrentLocation")));
    lblCurrentClubPlayernLocation =
        Named(new QLabel(acbl), QStringLiteral("lblCurrentClubPlayernLocation"));
    location->addWidget(lblCurrentClubPlayernLocation, 1);
    // QLayout itself has no addLayout. The cast holds because frame() gives each box a
    // QVBoxLayout; another layout type there would break it.
    static_cast<QVBoxLayout*>(acbl->layout())->addLayout(location);
    cmdChangeLocation = Named(new QPushButton(acbl), QStringLiteral("cmdChangeLocation"));
    acbl->layout()->addWidget(cmdChangeLocation);
    caption(acbl, "lblTournamentPlayerNames");
    cmdLoadTournamentDatabase =
        Named(new QPushButton(acbl), QStringLiteral("cmdLoadTournamentDatabase"));
    acbl->layout()->addWidget(cmdLoadTournamentDatabase);
    caption(acbl, "lblACBLscoreOptions");
    chkCorrectSitout = Named(new QCheckBox(acbl), QStringLiteral("chkCorrectSitout"));
    chkCorrectEWMovement = Named(new QCheckBox(acbl), QStringLiteral("chkCorrectEWMovement"));
    acbl->layout()->addWidget(chkCorrectSitout);
    acbl->layout()->addWidget(chkCorrectEWMovement);
    for (QPushButton* button : {cmdChangeLocation, cmdLoadTournamentDatabase})
        acbl->layout()->setAlignment(button, Qt::AlignLeft);
    layout->addStretch();
    connect(cboScoringProgram, &QComboBox::currentIndexChanged, this,
            [this] { cboScoringProgram_Click(); });
    connect(cmdChangeLocation, &QPushButton::clicked, this, [this] { cmdChangeLocation_Click(); });
    connect(cmdLoadTournamentDatabase, &QPushButton::clicked, this,
            [this] { cmdLoadTournamentDatabase_Click(); });
    return tab;
}

QWidget* frmOptionsGeneral::buildScoringMethodsTab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    QGroupBox* imp = frame(tab, "fraIMP");
    caption(imp, "lblExtremeScores");
    makeOptions(optExtremeScores, "optExtremeScores", imp, imp->layout());
    cboIMPAplus = Named(new QComboBox(imp), QStringLiteral("cboIMPAplus"));
    caption(imp, "lblIMPAplus", cboIMPAplus);
    imp->layout()->addWidget(cboIMPAplus);
    QGroupBox* cross = frame(tab, "fraCrossIMP");
    makeOptions(optCrossIMP, "optCrossIMP", cross, cross->layout());
    cboCrossIMPAplus = Named(new QComboBox(cross), QStringLiteral("cboCrossIMPAplus"));
    caption(cross, "lblCrossIMPAplus", cboCrossIMPAplus);
    cross->layout()->addWidget(cboCrossIMPAplus);
    // Keeps the two short lists at their own width instead of stretching them across the box.
    for (QComboBox* list : {cboIMPAplus, cboCrossIMPAplus})
        list->parentWidget()->layout()->setAlignment(list, Qt::AlignLeft);
    layout->addStretch();
    return tab;
}

// Builds the pager list and its buttons. Column 0 holds the pager number and column 1 its
// sections; addPagerRow, pagerEntries and the edit handler rely on that order.
QWidget* frmOptionsGeneral::buildPagerTab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    chkUsePager = Named(new QCheckBox(tab), QStringLiteral("chkUsePager"));
    lvwPagers = Named(new QTreeWidget(tab), QStringLiteral("lvwPagers"));
    lvwPagers->setColumnCount(2);
    lvwPagers->setRootIsDecorated(false);
    cmdAddPager = Named(new QPushButton(tab), QStringLiteral("cmdAddPager"));
    cmdEditPager = Named(new QPushButton(tab), QStringLiteral("cmdEditPager"));
    cmdDeletePager = Named(new QPushButton(tab), QStringLiteral("cmdDeletePager"));
    cmdSendTestMessage = Named(new QPushButton(tab), QStringLiteral("cmdSendTestMessage"));
    layout->addWidget(chkUsePager);
    layout->addWidget(lvwPagers);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {cmdAddPager, cmdEditPager, cmdDeletePager, cmdSendTestMessage})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    connect(cmdAddPager, &QPushButton::clicked, this, [this] { cmdAddPager_Click(); });
    connect(cmdEditPager, &QPushButton::clicked, this, [this] { cmdEditPager_Click(); });
    connect(lvwPagers, &QTreeWidget::itemDoubleClicked, this, [this] { cmdEditPager_Click(); });
    connect(cmdDeletePager, &QPushButton::clicked, this, [this] { cmdDeletePager_Click(); });
    connect(cmdSendTestMessage, &QPushButton::clicked, this,
            [this] { cmdSendTestMessage_Click(); });
    // Keeps the buttons in step with the selection, which decides whether a test message has a
    // receiver.
    connect(lvwPagers, &QTreeWidget::currentItemChanged, this, [this] { updatePagerButtons(); });
    return tab;
}

// Pairs the settings key of a folder group with its default folder. Group 0 is the log folder,
// group 1 the player database and every other number the profiles. The default of group 1 is the
// data folder itself and keeps its closing slash; the other two name a folder inside it.
// loadFolderGroup compares with the same text, so a changed default would make folders stored
// earlier show as the user's own choice.
frmOptionsGeneral::FolderGroup frmOptionsGeneral::folderGroup(int group) const {
    // The default is named as it is stored, whether or not there is a data folder to keep it.
    const QString dataFolder = DataFolderName() + QLatin1Char('/');
    switch (group) {
    case 0:
        return {&SettingKeys::LogFileLocation, dataFolder + QStringLiteral("Logs")};
    case 1:
        return {&SettingKeys::TMPlayerDBLocation, dataFolder};
    default:
        return {&SettingKeys::TMProfileLocation, dataFolder + QStringLiteral("TallymakerProfiles")};
    }
}

int frmOptionsGeneral::exec() {
    return RunModal(*this);
}

// Sets the texts first and then loads the controls, each in a step of its own. The state that is
// not a setting, such as the dirty flag and the transmitter, is set after the steps, when the
// pager rows are in place.
void frmOptionsGeneral::Form_Load() {
    // Every step goes on when one fails: a control whose value cannot be read stays as built.
    int number = 0;
    // The number is a running count that goes into the error log: the texts are step 1, the
    // program mode step 2 and the three folder groups steps 13 to 15. A step inserted in between
    // shifts the numbers of those after it.
    const auto step = [this, &number](const std::function<void()>& work) {
        RunFormLoadStep(objectName(), ++number, work);
    };
    step([this] {
        setWindowTitle(RemoveAccelerator(GetText(229)) + QStringLiteral(" - ") +
                       RemoveAccelerator(GetText(2473)));
        // In the order of m_frames, as the position in this list is the tab index.
        const int tabTexts[] = {2473, 2484, 1508, 2485, 2501, 2506};
        for (int i = 0; i < 6; ++i)
            tabOptions->setTabText(i, RemoveAccelerator(GetText(tabTexts[i])));
        cmdOK->setText(GetText(5));
        cmdCancel->setText(GetText(6));
        cmdHelp->setText(GetText(7));
        // The name must be one that the build functions gave to a group box: the result of the
        // search is used without a test for null. The same holds for the label function below.
        const auto title = [this](const char* name, const QString& text) {
            findChild<QGroupBox*>(QLatin1String(name))->setTitle(text);
        };
        const auto label = [this](const char* name, const QString& text) {
            findChild<QLabel*>(QLatin1String(name))->setText(text);
        };
        title("fraMode", GetText(1512));
        captionOptions(optMode, {1513, 1514});
        title("fraProgramSettings", GetText(1553));
        title("fraServer", GetText(2400));
        label("lblDisableServerNote", GetText(1457));
        label("lblTallymakerII", QStringLiteral("Tallymaker II:"));
        title("fraDisplay", GetText(1516));
        label("lblResultTPC", GetText(1505));
        title("fraResultMatrix", GetText(1525));
        label("lblResultMatrix", GetText(1517));
        label("lblMatrixContractScorepoints", GetText(1526));
        const int folderTitles[kFolderGroups] = {1515, 1604, 1687};
        for (int group = 0; group < kFolderGroups; ++group)
            findChild<QGroupBox*>(QStringLiteral("fraFileLocation_%1").arg(group))
                ->setTitle(GetText(folderTitles[group]));
        label("lblScoringProgram", GetText(1558));
        label("lblClubPlayerNames", QStringLiteral("Club player names:"));
        label("lblCurrentLocation", QStringLiteral("Current location: "));
        label("lblTournamentPlayerNames", QStringLiteral("Tournament player names:"));
        label("lblACBLscoreOptions", QStringLiteral("Options:"));
        title("fraIMP", GetText(1678));
        label("lblExtremeScores", GetText(1679));
        label("lblIMPAplus", GetText(1680));
        title("fraCrossIMP", GetText(1692));
        label("lblCrossIMPAplus", GetText(1707));
        chkShutDown->setText(GetText(1551));
        chkEraseRecords->setText(GetText(1552));
        chkShowOptionsAtNewSession->setText(GetText(1554));
        chkDisableServerDetection->setText(GetText(1456));
        chkAutoInsertRecoveryScores->setText(GetText(1662));
        lblAutoPowerOff->setText(GetText(1480));
        chkUpdateReport->setText(GetText(1458));
        // The position of a text number, not its size, decides which button gets it, and the
        // button's index is what is stored. Sorting these numbers would give the stored choices
        // other meanings.
        captionOptions(optResultMatrix, {1519, 1522, 1518, 1521});
        captionOptions(optMatrixContractScorepoints, {1560, 1561, 1562});
        for (int group = 0; group < kFolderGroups; ++group) {
            // The order is fixed by the code that reads the buttons: 0 is the program folder, 1
            // the default folder and 2 a folder of the user's own.
            optFileLocation[group * 3]->setText(GetText(1509));
            optFileLocation[group * 3 + 1]->setText(GetText(1652));
            optFileLocation[group * 3 + 2]->setText(GetText(1510));
            cmdSelectFolder[group]->setText(GetText(24));
        }
        chkACBLScore_LoadPlayerDB->setText(GetText(1559));
        chkACBLScore_LoadPlayerDB->setToolTip(QStringLiteral(
            "Loads the club Playern.dat file in the active Tallymaker .tsd file after "
            "Tallymaker activation"));
        cmdChangeLocation->setText(QStringLiteral("Change location"));
        cmdLoadTournamentDatabase->setText(QStringLiteral("Load tournament database"));
        cmdLoadTournamentDatabase->setToolTip(QStringLiteral(
            "Loads the tournament Playern.dat file in TMplayerDB.mdb lookup database file"));
        chkCorrectSitout->setText(
            QStringLiteral("Correct missing sit-out pair number at half table in round 1"));
        chkCorrectEWMovement->setText(
            QStringLiteral("Correct EW moving to other table in round 1"));
        captionOptions(optExtremeScores, {1681, 1682, 1683});
        captionOptions(optCrossIMP, {1693, 1694});
        chkUsePager->setText(GetText(1706));
        lvwPagers->setHeaderLabels({GetText(2502), GetText(2503)});
        cmdAddPager->setText(GetText(1695));
        cmdEditPager->setText(GetText(1696));
        cmdDeletePager->setText(GetText(1697));
        cmdSendTestMessage->setText(GetText(1698));
    });
    step([this] { choose(optMode, GetProgramMode()); });
    step([this] { chkShutDown->setChecked(GetShutDown()); });
    step([this] { chkEraseRecords->setChecked(GetEraseRecords()); });
    step([this] { chkShowOptionsAtNewSession->setChecked(GetShowOptions()); });
    step([this] { chkDisableServerDetection->setChecked(GetDisableServer()); });
    step([this] { chkAutoInsertRecoveryScores->setChecked(GetAutoRestoreScores()); });
    step([this] {
        // Emptied first, so that loading the dialog again does not add the entries a second time;
        // the other lists do the same.
        cboResultTPC->clear();
        cboResultTPC->addItems({GetText(1476), GetText(1477), GetText(1496)});
        selectEntry(cboResultTPC, GetResultTPC());
    });
    step([this] { chkUpdateReport->setChecked(GetExternalUpdateReport()); });
    step([this] { choose(optResultMatrix, GetResultMatrix()); });
    step([this] { choose(optMatrixContractScorepoints, GetResultMatrixScorePoints()); });
    step([this] { loadAutoPowerOff(); });
    for (int group = 0; group < kFolderGroups; ++group)
        step([this, group] { loadFolderGroup(group); });
    step([this] {
        cboScoringProgram->clear();
        cboScoringProgram->addItems({GetText(2714), QStringLiteral("ACBLscore")});
        selectEntry(cboScoringProgram, GetScoringProgram());
        // Called directly so that the ACBLscore box is shown or hidden even if the selection did
        // not change and no signal was sent.
        cboScoringProgram_Click();
    });
    step([this] { chkACBLScore_LoadPlayerDB->setChecked(GetACBLscoreLoadPlayerDB()); });
    step([this] { lblCurrentClubPlayernLocation->setText(GetACBLscoreClubPlayernLocation()); });
    step([this] { chkCorrectSitout->setChecked(GetAskForSitoutPair()); });
    step([this] { chkCorrectEWMovement->setChecked(GetCorrectEWMovement()); });
    step([this] { choose(optExtremeScores, GetIMPExtremeScores()); });
    step([this] {
        cboIMPAplus->clear();
        cboIMPAplus->addItems({QStringLiteral("2 imp"), QStringLiteral("3 imp")});
        // A stored 3 gives entry 1, "3 imp". A stored 4 would give entry 2, which the list does
        // not have, so nothing is selected.
        selectEntry(cboIMPAplus, GetIMPAveragePlus() - kAveragePlusBase);
    });
    step([this] { choose(optCrossIMP, GetCrossIMPMethod()); });
    step([this] {
        cboCrossIMPAplus->clear();
        cboCrossIMPAplus->addItems({QStringLiteral("2 imp"), QStringLiteral("3 imp")});
        selectEntry(cboCrossIMPAplus, GetCrossIMPAveragePlus() - kAveragePlusBase);
    });
    step([this] { chkUsePager->setChecked(GetPagingSystem()); });
    step([this] {
        QStringList skipped;
        std::vector<PagerEntry> entries = ReadPagerList(&skipped);
        // Pager numbers are texts and are sorted as such: "10" comes before "9". Entries with the
        // same number keep the order in which they were read.
        std::stable_sort(
            entries.begin(), entries.end(),
            [](const PagerEntry& a, const PagerEntry& b) { return a.pagerNumber < b.pagerNumber; });
        showPagers(entries);
        // Told before a change can be saved: saving writes the list as shown.
        if (!skipped.isEmpty())
            MsgBox(QStringLiteral("The pager list shows only the pagers it can read; saving a "
                                  "change leaves out what it cannot:\r") +
                       skipped.join(QLatin1Char('\r')),
                   PromptButtons::Ok, PromptIcon::Exclamation);
    });
    // Showing the stored list is not a change. Only adding, editing or deleting a pager sets the
    // flag.
    m_pagerTabIsDirty = false;
    // The state at opening; setTransmitterIsConnected replaces it when it is called later.
    m_transmitterConnected = m_pager != nullptr && m_pager->foundTransmitter;
    updatePagerButtons();
    tabOptions->setCurrentIndex(0);
    // Needed because setCurrentIndex sends no signal when tab 0 is already the current one.
    ShowTabFrame(tabOptions, m_frames);
}

// Decides both whether the power-off period is read and whether it is sent. It looks at the link
// each time it is called, so the answer can change between opening the dialog and pressing OK.
bool frmOptionsGeneral::packetBaseStation() const {
    return StationLink.ServerFound && StationLink.PacketMode == 1;
}

// Fills the list so that the entry index is the number of hours, with entry 0 holding a text of
// its own. The entries are there even without a packet base station; the list is then disabled and
// has no selection.
void frmOptionsGeneral::loadAutoPowerOff() {
    cboUSBAutoPowerOff->clear();
    cboUSBAutoPowerOff->addItem(GetText(744));
    cboUSBAutoPowerOff->addItem(QStringLiteral("1 ") + GetText(745));
    for (int hours = 2; hours < kPowerOffEntries; ++hours)
        cboUSBAutoPowerOff->addItem(QString::number(hours) + QLatin1Char(' ') + GetText(746));
    // Adding the first entry to an empty list selects it. Without this line a period that could
    // not be read would look like entry 0, and OK would send it.
    cboUSBAutoPowerOff->setCurrentIndex(-1);
    const bool packet = packetBaseStation();
    cboUSBAutoPowerOff->setEnabled(packet);
    lblAutoPowerOff->setEnabled(packet);
    if (!packet)
        return;
    int value = 0;
    // With true the command reads the period into value; cmdOK_Click passes false to send one. If
    // the reading fails, the list stays enabled without a selection, and the user can still choose
    // a period.
    if (AutoPowerOffCommand(true, value).failed())
        return;
    // Turns the value back into a list index: 48 / 16 = 3 selects the entry for 3 hours, and 50 /
    // 16 = 3.125 is rounded to 3 as well. A result beyond the last entry selects nothing.
    selectEntry(cboUSBAutoPowerOff,
                static_cast<int>(RoundHalfEven(static_cast<double>(value) / kPowerOffStep)));
}

void frmOptionsGeneral::loadFolderGroup(int group) {
    QString value;
    switch (group) {
    case 0:
        value = GetLogFileLocation();
        break;
    case 1:
        value = GetTMPlayerDBLocation();
        break;
    default:
        value = GetTMProfileLocation();
        break;
    }
    // Any folder that is neither the program folder nor the default counts as the user's own, so
    // an unfamiliar stored value is shown as it is and not replaced.
    int choice = 2;
    if (value == ProgramFolder())
        choice = 0;
    // Without a data folder the default place is one of this run's own.
    else if (const QString defaultValue = folderGroup(group).defaultValue;
             value == defaultValue || value == KeptPlace(defaultValue))
        choice = 1;
    // Only a folder of the user's own is written out. For the other two choices the label is
    // empty, and folderValue takes an empty label to mean that no folder has been picked.
    lblFileLocation[group]->setText(choice == 2 ? value : QString());
    optFileLocation[group * 3 + choice]->setChecked(true);
    optFileLocation_Click(group * 3 + choice);
}

// The pick button is usable only with the third choice of the group. The group's button is asked
// for its state, so the result is the same whichever of the three indexes arrives.
void frmOptionsGeneral::optFileLocation_Click(int index) {
    const int group = index / 3;
    cmdSelectFolder[group]->setEnabled(optFileLocation[group * 3 + 2]->isChecked());
}

// The picker hands its result over in a string shared by all its users, so it has to be read right
// after the dialog ends. If the text is empty, folderValue falls back to the default folder.
void frmOptionsGeneral::cmdSelectFolder_Click(int group) {
    runFolderPicker();
    lblFileLocation[group]->setText(frmSelectFolder::pub_strFolder());
}

void frmOptionsGeneral::cmdChangeLocation_Click() {
    // Puts the present location into the shared string first. If the picker leaves the string
    // alone, the label gets its old text back rather than a folder picked earlier for something
    // else.
    frmSelectFolder::pub_strFolder() = lblCurrentClubPlayernLocation->text();
    runFolderPicker();
    lblCurrentClubPlayernLocation->setText(frmSelectFolder::pub_strFolder());
}

void frmOptionsGeneral::cboScoringProgram_Click() {
    // Entry 1 is "ACBLscore" in the list filled by Form_Load. Entry 0 and no selection both hide
    // the box.
    fraACBLscore->setVisible(cboScoringProgram->currentIndex() == 1);
}

// Turns the choice of a group back into the folder to store, the reverse of loadFolderGroup. The
// third choice counts only if a folder is shown; without one, or with no button chosen, the
// default is stored, so a group never stores an empty own folder.
QString frmOptionsGeneral::folderValue(int group) const {
    const FolderGroup folders = folderGroup(group);
    if (optFileLocation[group * 3]->isChecked())
        return ProgramFolder();
    if (optFileLocation[group * 3 + 2]->isChecked() && !lblFileLocation[group]->text().isEmpty())
        return lblFileLocation[group]->text();
    return folders.defaultValue;
}

// Asks, lets the user pick the file, loads it and then compacts the lookup database. Each step
// that is declined or fails returns before the next one, so the compacting runs only after a
// complete load.
void frmOptionsGeneral::cmdLoadTournamentDatabase_Click() {
    const QString question = QStringLiteral(
        "Proceeding this function will erase all current records from the Tallymaker player "
        "lookup database (TMPlayerDB.mdb) and (re-)load all players from the ACBLscore "
        "Tournament database file. This process may take a few minutes. Are you sure you want "
        "to continue?");
    if (MsgBox(question, PromptButtons::YesNo, PromptIcon::Question, {}, 2) != PromptResult::Yes)
        return;
    // The scoring program's own folder, where it exists; the home folder elsewhere.
    QString folder = QStringLiteral("C:\\ACBLSCOR\\Player");
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString file = ShowFileDialog(QStringLiteral("ACBLscore member database (*.dat)|*.dat"),
                                        folder, QStringLiteral("Playern.dat"), 0,
                                        QStringLiteral("Open tournament playern.dat file"), true);
    if (file.isEmpty())
        return;
    // The file is tested before the load starts, so a name that leads to no file gets its own
    // message.
    if (!QFileInfo(file).isFile()) {
        MsgBox(GetText(1026) + QLatin1Char(' ') + file + QLatin1Char(' ') + GetText(1027),
               PromptButtons::Ok, PromptIcon::Exclamation);
        return;
    }
    // A file the reader refuses (one the program holds open, a file too short to hold a player)
    // is named here; the lookup database is left as it was.
    try {
        LoadACBLPlayerDatabase(file, LookupPlayerList);
    } catch (const TmError& error) {
        MsgBox(QStringLiteral("Error %1 (%2) in procedure cmdLoadTournamentDatabase_Click of Form "
                              "frmOptionsGeneral")
                   .arg(error.number())
                   .arg(error.description()),
               PromptButtons::Ok, PromptIcon::Critical);
        return;
    }
    // Runs on the database just filled. If it fails, the loaded players are not taken back, which
    // is why the message below reports the load as done and adds the error number.
    const long repaired = RepairDatabase(
        true, JoinPath(GetTMPlayerDBLocation(), QStringLiteral("TMPlayerDB.mdb")), true);
    if (repaired == RepairSucceeded) {
        MsgBox(QStringLiteral("The tournament database has been processed in the Tallymaker "
                              "player lookup database."),
               PromptButtons::Ok, PromptIcon::Information);
    } else {
        MsgBox(QStringLiteral("The tournament database has been processed in the Tallymaker "
                              "player lookup database, but an error has occurred when "
                              "compacting database.") +
                   QChar(13) + QStringLiteral("Error number: ") + QString::number(repaired),
               PromptButtons::Ok, PromptIcon::Critical);
    }
}

// Replaces all rows. addPagerRow makes each new row the current one, so the selection is moved
// back to the first row at the end.
void frmOptionsGeneral::showPagers(const std::vector<PagerEntry>& entries) {
    lvwPagers->clear();
    for (const PagerEntry& entry : entries)
        addPagerRow(entry);
    if (lvwPagers->topLevelItemCount() > 0)
        lvwPagers->setCurrentItem(lvwPagers->topLevelItem(0));
}

void frmOptionsGeneral::addPagerRow(const PagerEntry& entry) {
    // Creating the row with the list as its parent appends it and hands it over to the list, which
    // deletes it later. The new row becomes the current one, so edit, delete and test message
    // apply to it straight away.
    auto* row = new QTreeWidgetItem(lvwPagers, {entry.pagerNumber, entry.sections});
    lvwPagers->setCurrentItem(row);
}

// Reads the list back from the rows in the order shown, and that order is the one saved: a pager
// added last stays last until the dialog is loaded again and sorts the list.
std::vector<PagerEntry> frmOptionsGeneral::pagerEntries() const {
    std::vector<PagerEntry> entries;
    for (int i = 0; i < lvwPagers->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lvwPagers->topLevelItem(i);
        entries.push_back({row->text(0), row->text(1)});
    }
    return entries;
}

// Runs on a change of the current row, and again from the handlers that alter the list, once their
// change is complete and the row count is final.
void frmOptionsGeneral::updatePagerButtons() {
    const bool any = lvwPagers->topLevelItemCount() > 0;
    cmdEditPager->setEnabled(any);
    cmdDeletePager->setEnabled(any);
    // A test message needs a transmitter and a pager to send it to.
    cmdSendTestMessage->setEnabled(m_transmitterConnected && lvwPagers->currentItem() != nullptr);
}

void frmOptionsGeneral::setTransmitterIsConnected(bool connected) {
    m_transmitterConnected = connected;
    updatePagerButtons();
}

// RequiredAction works in both directions: it tells the dialog what to do and holds Added
// afterwards only if the entry was confirmed. Any other value means the list stays as it is.
void frmOptionsGeneral::cmdAddPager_Click() {
    frmPagers dialog(this);
    dialog.RequiredAction = frmPagers::AddPager;
    runPagerDialog(dialog);
    if (dialog.RequiredAction != frmPagers::Added)
        return;
    const std::vector<PagerEntry> entries = pagerEntries();
    // The numbers are compared as exact texts, so "7" and "07" count as two different pagers. A
    // number already listed is refused without touching its row.
    const bool listed = std::any_of(entries.begin(), entries.end(), [&](const PagerEntry& entry) {
        return entry.pagerNumber == dialog.pagerNumber;
    });
    if (listed) {
        MsgBox(GetText(1175), PromptButtons::Ok, PromptIcon::Exclamation);
        return;
    }
    addPagerRow({dialog.pagerNumber, dialog.pagerSections});
    updatePagerButtons();
    m_pagerTabIsDirty = true;
}

// Also runs on a double click, hence the test for a current row. The dialog works on copies of the
// two texts, and the row is written only after the check for duplicates, so a refused edit changes
// nothing.
void frmOptionsGeneral::cmdEditPager_Click() {
    QTreeWidgetItem* const edited = lvwPagers->currentItem();
    if (edited == nullptr)
        return;
    frmPagers dialog(this);
    dialog.RequiredAction = frmPagers::EditPager;
    dialog.pagerNumber = edited->text(0);
    dialog.pagerSections = edited->text(1);
    runPagerDialog(dialog);
    if (dialog.RequiredAction != frmPagers::Edited)
        return;
    for (int i = 0; i < lvwPagers->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* other = lvwPagers->topLevelItem(i);
        // The edited row is left out of the comparison; otherwise changing only the sections would
        // be refused because of the pager's own number.
        if (other != edited && other->text(0) == dialog.pagerNumber) {
            MsgBox(QStringLiteral("The changed Pagernumber already exists"));
            return;
        }
    }
    edited->setText(0, dialog.pagerNumber);
    edited->setText(1, dialog.pagerSections);
    updatePagerButtons();
    m_pagerTabIsDirty = true;
}

void frmOptionsGeneral::cmdDeletePager_Click() {
    QTreeWidgetItem* const selected = lvwPagers->currentItem();
    if (selected == nullptr)
        return;
    // The placeholder %p in the text is replaced by the pager number, so that the user sees which
    // pager is about to go.
    const QString question = GetText(1176).replace(QStringLiteral("%p"), selected->text(0));
    if (MsgBox(question, PromptButtons::YesNo, PromptIcon::Question) != PromptResult::Yes)
        return;
    // Deleting the item also takes it out of the list. The pointer must not be used after this
    // line.
    delete selected;
    // Picks a defined row after the deletion, so the edit and delete buttons act on a visible
    // selection as long as rows are left.
    if (lvwPagers->topLevelItemCount() > 0)
        lvwPagers->setCurrentItem(lvwPagers->topLevelItem(0));
    updatePagerButtons();
    m_pagerTabIsDirty = true;
}

void frmOptionsGeneral::cmdSendTestMessage_Click() {
    const QTreeWidgetItem* selected = lvwPagers->currentItem();
    // The button can be enabled without a pager object, because setTransmitterIsConnected does not
    // look at m_pager; the test here covers that case.
    if (m_pager == nullptr || selected == nullptr)
        return;
    m_pager->SendTestMessage(selected->text(0));
}

// Collects all values first and saves them in one go. The order at the end matters: the general
// settings are stored before the pager list, so a failure with the list does not lose them, and
// the dialog closes only when everything has been written.
void frmOptionsGeneral::cmdOK_Click() {
    namespace K = SettingKeys;
    // The dialog's changes are one save: a save a key would wait for the disk once a key.
    SettingChanges changes;
    // Anything but the first button is stored as 1, including a group without a choice.
    changes.set(K::Programmode, optMode[0]->isChecked() ? 0 : 1);
    changes.set(K::DisableServer, chkDisableServerDetection->isChecked());
    // An unread period (no selection) is not sent: -1 x 16 would reach the base station as a
    // byte of 240, a period nobody chose.
    if (packetBaseStation() && cboUSBAutoPowerOff->currentIndex() >= 0) {
        // A variable is needed because the command takes the value by reference, as the reading in
        // loadAutoPowerOff shows. Entry 3 is sent as 3 * 16 = 48.
        int value = cboUSBAutoPowerOff->currentIndex() * kPowerOffStep;
        AutoPowerOffCommand(false, value);
    }
    changes.set(K::AutoRestoreScores, chkAutoInsertRecoveryScores->isChecked());
    changes.set(K::ShutDown, chkShutDown->isChecked());
    changes.set(K::EraseRecords, chkEraseRecords->isChecked());
    changes.set(K::ShowOptions, chkShowOptionsAtNewSession->isChecked());
    changes.set(K::ExternalUpdateReport, chkUpdateReport->isChecked());
    changes.set(K::ResultTPC, cboResultTPC->currentIndex());
    changes.set(K::ResultMatrix, selectedIndex(optResultMatrix));
    changes.set(K::ResultMatrixScorePoints, selectedIndex(optMatrixContractScorepoints));
    // Each group names its own settings key, so a further folder group needs no line here, only
    // its entry in folderGroup.
    for (int group = 0; group < kFolderGroups; ++group)
        changes.set(*folderGroup(group).key, folderValue(group));
    changes.set(K::ScoringProgram, cboScoringProgram->currentIndex());
    changes.set(K::ACBLscore_LoadPlayerDB, chkACBLScore_LoadPlayerDB->isChecked());
    changes.set(K::ACBLscore_ClubPlayernLocation, lblCurrentClubPlayernLocation->text());
    changes.set(K::AskForSitoutPair, chkCorrectSitout->isChecked());
    changes.set(K::CorrectEWMovement, chkCorrectEWMovement->isChecked());
    changes.set(K::IMPExtremeScores, selectedIndex(optExtremeScores));
    // The reverse of the subtraction in Form_Load: entry 1, "3 imp", is stored as 1 + 2 = 3.
    changes.set(K::IMPAveragePlus, cboIMPAplus->currentIndex() + kAveragePlusBase);
    changes.set(K::CrossIMPMethod, selectedIndex(optCrossIMP));
    changes.set(K::CrossIMPAveragePlus, cboCrossIMPAplus->currentIndex() + kAveragePlusBase);
    // With an unchanged list the pager switch goes into the same save as the rest, and the stored
    // list is not rewritten, so entries that could not be read and shown stay in it.
    if (!m_pagerTabIsDirty) {
        changes.set(K::PagingSystem, chkUsePager->isChecked());
        changes.save();
        accept();
        return;
    }
    // The pager switch follows its list: a list that could not be saved leaves it as it was.
    changes.save();
    try {
        WritePagerList(pagerEntries());
    } catch (const TmError& error) {
        MsgBox(QStringLiteral("The pager list could not be saved: ") + error.description(),
               PromptButtons::Ok, PromptIcon::Critical);
        // The dialog stays open and the flag stays set, so the next OK tries to write the list
        // again; the other settings are already stored by then.
        return;
    }
    m_pagerTabIsDirty = false;
    // Saved on its own, because the common save was done before it was known whether the list
    // could be written.
    SaveSetting(K::PagingSystem, chkUsePager->isChecked());
    accept();
}

// Drops the edits held in the controls. A tournament database that was loaded meanwhile stays
// loaded, and a test message already sent is not affected.
void frmOptionsGeneral::cmdCancel_Click() {
    reject();
}

} // namespace tally
