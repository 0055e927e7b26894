/*
 * Runs the correction of one stored result, from loading its row to passing the saved change on.
 * The constructor builds and localises the controls; open() then sets the list and the id, fills
 * the dialog through activate() and shows it unless the row is gone. OK sends the box texts
 * through the check, writes normalised forms back into the boxes and builds the record from them,
 * so the boxes are the one working copy of the entries. The follow-ups run only once the save has
 * returned a row. An event filter on the boxes can replace a typed character before it is entered.
 */
#include "review/frmChangeScore.h"

#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/ScoreNotation.h"
#include "common/Settings.h"
#include "common/TextFit.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/LinkState.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/Twips.h"
#include "platform/VbHelpers.h"
#include "review/BoardContext.h"
#include "review/CorrectionSave.h"
#include "review/DealDisplayControls.h"
#include "review/ScoreEntry.h"
#include "session/ReadPassServices.h"
#include "session/SuspiciousContractCheck.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace tally {

namespace {

// The box of a save refused by another program's lock: "%1" the file, "%2" the error number.
constexpr int kFileLockedText = 2751;

void setBold(QWidget* control) {
    // Changing a copy of the control's own font keeps its family and size.
    QFont font = control->font();
    font.setBold(true);
    control->setFont(font);
}

// The widest text each column of the board's results can show, in the current language.
QStringList widestBoardResults(int column) {
    QStringList directions;
    for (const char* direction : {"N", "E", "S", "W", "NS", "EW"})
        directions << QStringLiteral("888-") + DirectionToLocal(QLatin1String(direction));
    // Five contracts with three results each and three special texts make 18 candidates. They are
    // translated before measuring, since the widest text in one language need not be the widest in
    // another.
    QStringList contracts;
    for (const char* contract : {"7 NT xx", "7 S xx", "7 H xx", "7 D xx", "7 C xx"})
        for (const char* result : {"-13", "+6", "="})
            contracts << ContractToLocal(QLatin1String(contract)) + u' ' +
                             ResultToDisplayNotation(QLatin1String(result),
                                                     QLatin1String(contract));
    for (const char* special : {"Not played", "Arbitral score", "Wrong direction"})
        contracts << SpecialResultToLocal(QLatin1String(special));
    switch (column) {
    case 0:
        return {QStringLiteral("WW")};
    case 1:
        return {QStringLiteral("888-888")};
    case 2:
        return directions;
    case 3:
        return contracts;
    default:
        return {QStringLiteral("-7600"), QStringLiteral("+2980")};
    }
}

// The columns of the board's results sized for their widest texts in the font in use.
void fitBoardResultColumns(QTreeWidget* list) {
    // Marked rows are bold: the columns are measured in the bold font.
    for (int column = 0; column < list->columnCount(); ++column)
        FitColumnToTexts(list, column, widestBoardResults(column), true);
}

} // namespace

frmChangeScore::frmChangeScore(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmChangeScore"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    buildControls();
    LocalizeControls(this);
    setWindowTitle(RemoveAccelerator(GetText(237)));
    // These labels caption the boxes that buildControls disables, which cannot take the focus;
    // labels 11 and 12 belong to the date and time boxes. The loop rewrites the texts the labels
    // hold, so it has to follow LocalizeControls.
    for (const int index : {0, 1, 2, 3, 11, 12})
        lblDetail[index]->setText(RemoveAccelerator(lblDetail[index]->text()));
    chkDetail[5]->setText(RemoveAccelerator(chkDetail[5]->text()));
    QStringList headers;
    // Texts 2427, 2433 and 2435 also caption boxes 0, 6 and 8, so a header and its box share one
    // wording.
    for (const int id : {2427, 2498, 2433, 2435, 2499})
        headers << RemoveAccelerator(GetText(id));
    lvlBoardResults->setHeaderLabels(headers);
    fitBoardResultColumns(lvlBoardResults);
}

// Creates each control once, with this dialog or the details group as its Qt parent, which deletes
// it; the member pointers own nothing. Captions are only tagged here with their text numbers, so
// LocalizeControls has to run afterwards.
void frmChangeScore::buildControls() {
    setFixedSize(TwipsToPixels(12315), TwipsToPixels(6960));

    auto* label1 = new QLabel(this);
    label1->setObjectName(QStringLiteral("Label1"));
    TagCaption(label1, 1401);
    setBold(label1);
    PlaceTwips(label1, 105, 225, 1455, 270);
    lblID = new QLabel(this);
    lblID->setObjectName(QStringLiteral("lblID"));
    setBold(lblID);
    PlaceTwips(lblID, 1600, 225, 585, 270);

    auto* details = new QGroupBox(this);
    details->setObjectName(QStringLiteral("fraDetails"));
    TagCaption(details, 1402);
    PlaceTwips(details, 105, 615, 4605, 5175);

    // Box i is captioned by label i, except the lead, remarks, date and time boxes, whose
    // captions are labels 13, 10, 11 and 12.
    constexpr std::array<int, kBoxes> captionOf = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 10, 11, 12};
    // 0 leaves the box without a limit of its own. The contract box takes 7 characters, just
    // enough for "7 NT xx". QLineEdit applies the limit to setText too, so a longer stored text is
    // cut when it is loaded.
    constexpr std::array<int, kBoxes> maxLength = {0, 0, 0, 0, 0, 0, 3, 2, 7, 3, 5, 0, 0, 0};
    for (int i = 0; i < kBoxes; ++i) {
        const int caption = captionOf[i];
        lblDetail[caption] = new QLabel(details);
        lblDetail[caption]->setObjectName(QStringLiteral("lblDetail_%1").arg(caption));
        // The text number follows the box, not the label: box 10, the lead, has label 13 but text
        // 2437.
        TagCaption(lblDetail[caption], 2427 + i);
        PlaceTwips(lblDetail[caption], caption == 12 ? 105 : 120, 300 + 345 * i, 1050, 225);

        txtDetail[i] = new QLineEdit(details);
        txtDetail[i]->setObjectName(QStringLiteral("txtDetail_%1").arg(i));
        const int width = i == RemarksBox ? 2535 : (i >= DateBox ? 1200 : 720);
        PlaceTwips(txtDetail[i], 1300, 240 + 345 * i, width, 315);
        if (maxLength[i] > 0)
            txtDetail[i]->setMaxLength(maxLength[i]);
        lblDetail[caption]->setBuddy(txtDetail[i]);
        // Sends the box's focus and key events through eventFilter, which finds the box by its
        // place in txtDetail; the pointer is therefore stored there first.
        txtDetail[i]->installEventFilter(this);
    }
    // These six tell which result it is and when it was entered. The other eight are the ones
    // entries() reads.
    for (const int i : {SectionBox, TableBox, RoundBox, BoardBox, DateBox, TimeBox})
        txtDetail[i]->setEnabled(false);

    // Flag 5 stands second from the top, at 645 between flag 0 at 300 and flag 1 at 945. The tab
    // order below visits the flags in that same order.
    constexpr std::array<int, kFlags> flagTops = {300, 945, 1290, 1620, 1965, 645};
    constexpr std::array<int, kFlags> flagTexts = {2441, 2443, 2444, 2445, 2446, 2442};
    for (int i = 0; i < kFlags; ++i) {
        chkDetail[i] = new QCheckBox(details);
        chkDetail[i]->setObjectName(QStringLiteral("chkDetail_%1").arg(i));
        chkDetail[i]->setLayoutDirection(Qt::RightToLeft);
        TagCaption(chkDetail[i], flagTexts[i]);
        PlaceTwips(chkDetail[i], 2925, flagTops[i], 1515, 195);
    }
    // Shown only: correctionRecord() takes flags 0 to 4 and leaves this one out.
    chkDetail[5]->setEnabled(false);

    lblSuspiciousContract = new QLabel(details);
    lblSuspiciousContract->setObjectName(QStringLiteral("lblSuspiciousContract"));
    TagCaption(lblSuspiciousContract, 1664);
    setBold(lblSuspiciousContract);
    QPalette red = lblSuspiciousContract->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    lblSuspiciousContract->setPalette(red);
    PlaceTwips(lblSuspiciousContract, 2295, 2445, 2175, 255);
    // The label and its check box stay hidden until activate() finds a mark on the row.
    // correctionRecord() relies on this state to tell whether there is a mark to answer.
    lblSuspiciousContract->hide();
    chkSuspiciousContract = new QCheckBox(details);
    chkSuspiciousContract->setObjectName(QStringLiteral("chkSuspiciousContract"));
    TagCaption(chkSuspiciousContract, 1665);
    PlaceTwips(chkSuspiciousContract, 2280, 2730, 2130, 255);
    chkSuspiciousContract->hide();

    auto* label2 = new QLabel(this);
    label2->setObjectName(QStringLiteral("Label2"));
    TagCaption(label2, 1666);
    PlaceTwips(label2, 4950, 390, 1635, 195);
    lvlBoardResults = new QTreeWidget(this);
    lvlBoardResults->setObjectName(QStringLiteral("lvlBoardResults"));
    lvlBoardResults->setRootIsDecorated(false);
    lvlBoardResults->setColumnCount(5);
    PlaceTwips(lvlBoardResults, 4950, 660, 5955, 3015);
    constexpr std::array<int, 5> columnWidths = {1270, 1191, 1402, 1693, 1676};
    constexpr std::array<Qt::Alignment::Int, 5> columnAlignments = {
        Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight};
    for (int column = 0; column < 5; ++column) {
        lvlBoardResults->setColumnWidth(column, TwipsToPixels(columnWidths[column]));
        lvlBoardResults->headerItem()->setTextAlignment(
            column, Qt::Alignment(columnAlignments[column]) | Qt::AlignVCenter);
    }

    myTable = new Table(this);
    myTable->setObjectName(QStringLiteral("myTable"));
    PlaceTwips(myTable, 4920, 3660, 4275, 3300);
    DDSContainer = new DDSUserControl(this);
    DDSContainer->setObjectName(QStringLiteral("DDSContainer"));
    PlaceTwips(DDSContainer, 9195, 3720, 1815, 1455);
    m_points = new HCPUserControl(this);
    m_points->setObjectName(QStringLiteral("HCPUserControl"));
    PlaceTwips(m_points, 9555, 5280, 1215, 1215);

    // The buttons share their left edge and size, so only the name, text and top differ.
    auto button = [this](const char* name, int textId, int top) {
        auto* created = new QPushButton(this);
        created->setObjectName(QLatin1String(name));
        TagCaption(created, textId);
        PlaceTwips(created, 11100, top, 1050, 330);
        return created;
    };
    cmdOk = button("cmdOk", 5, 630);
    // Enter then presses OK, which also gets the focus whenever the dialog is shown.
    cmdOk->setDefault(true);
    cmdCancel = button("cmdCancel", 6, 1095);
    cmdHelp = button("cmdHelp", 7, 1935);
    cmdHelp->hide();
    connect(cmdOk, &QPushButton::clicked, this, &frmChangeScore::cmdOkClick);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { closeDialog(QDialog::Rejected); });

    // The tab order: the buttons, the boxes, the check boxes, then the board's results.
    QList<QWidget*> order = {cmdOk, cmdCancel, cmdHelp};
    for (QLineEdit* box : txtDetail)
        order << box;
    order << chkDetail[0] << chkDetail[5] << chkDetail[1] << chkDetail[2] << chkDetail[3]
          << chkDetail[4] << chkSuspiciousContract << lvlBoardResults;
    // setTabOrder links two widgets at a time, so the chain is laid from front to back, each
    // widget following the one just placed.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// The dialog lives on the stack and is gone when this returns. The id has to be set before
// activate(), which loads the row by it.
void frmChangeScore::open(int32_t id, QTreeWidget* list, QWidget* owner) {
    frmChangeScore dialog(owner);
    dialog.setResultList(list);
    dialog.setResultId(id);
    // Filled before it is shown, so that a result gone since the list was filled closes it
    // before it ever appears.
    if (dialog.activate())
        RunModal(dialog);
}

// The same id serves the load, the save and the error log, and is shown at the top of the dialog.
void frmChangeScore::setResultId(int32_t id) {
    m_id = id;
    lblID->setText(QString::number(id));
}

QString frmChangeScore::box(int index) const {
    return txtDetail[index]->text();
}

void frmChangeScore::setBox(int index, const QString& text) {
    txtDetail[index]->setText(text);
}

// Loads the row only if activate() has not run yet, so a dialog filled by open() is not read
// twice, and one that is hidden and shown again keeps its entries.
void frmChangeScore::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    cmdOk->setFocus();
    if (!m_activated) {
        m_activated = true;
        activate();
    }
}

// Sets the flag itself because open() calls it before any show event. A TmError on the way is
// logged and the result is still true, so the dialog appears with whatever was filled up to then.
bool frmChangeScore::activate() {
    m_activated = true;
    try {
        const std::optional<StoredCorrection> stored = LoadCorrection(m_id);
        if (!stored) {
            MsgBox(GetText(1160), PromptButtons::Ok, PromptIcon::Critical);
            closeDialog(QDialog::Rejected);
            return false;
        }
        for (int i = 0; i < kBoxes; ++i)
            setBox(i, stored->boxes[size_t(i)]);
        for (int i = 0; i < kFlags; ++i)
            chkDetail[i]->setChecked(stored->flags[size_t(i)]);
        const int16_t mark = stored->mark;
        // Mark 0 hides both controls, 2 shows the box ticked, and any other value shows it
        // unticked: a mark of 1 gives the red label with an empty box.
        lblSuspiciousContract->setVisible(mark != 0);
        chkSuspiciousContract->setVisible(mark != 0);
        chkSuspiciousContract->setChecked(mark == 2);

        // The surroundings are looked up by the place stored with the row, not by the texts in the
        // boxes.
        const CorrectedRow& place = stored->place;
        FillBoardResultsList(lvlBoardResults, place.board, place.table, place.section);
        ShowHandRecord(*myTable, place.section, place.board);
        ShowHandEvaluation(*DDSContainer, *m_points, place.section, place.board);
    } catch (const TmError& error) {
        WriteErrorLog(QStringLiteral("frmChangeScore; ID=%1; %2 %3")
                          .arg(m_id)
                          .arg(error.number())
                          .arg(error.description()));
    }
    return true;
}

// The values are matched to the fields by position alone. All are strings, so two of them swapped
// would still compile and put one box's text in another's field.
CorrectionEntries frmChangeScore::entries() const {
    return {box(PairNSBox),   box(PairEWBox), box(DeclarerBox), box(DirectionBox),
            box(ContractBox), box(ResultBox), box(LeadBox),     box(RemarksBox)};
}

// Only these four boxes are rewritten; the pair, direction and remarks boxes keep what was typed.
void frmChangeScore::showEntries(const CorrectionEntries& entries) {
    setBox(DeclarerBox, entries.declarer);
    setBox(ContractBox, entries.contract);
    setBox(ResultBox, entries.result);
    setBox(LeadBox, entries.lead);
}

// Read after showEntries(), so the follow-ups get the normalised texts. It covers all the boxes,
// the disabled ones included.
DetailTexts frmChangeScore::shownTexts() const {
    DetailTexts texts;
    for (int i = 0; i < kBoxes; ++i)
        texts[size_t(i)] = box(i);
    return texts;
}

// Reads the boxes again instead of taking the check's result, so showEntries() must have run
// first.
CorrectionRecord frmChangeScore::correctionRecord() const {
    std::array<bool, 5> processed{};
    for (size_t i = 0; i < processed.size(); ++i)
        processed[i] = chkDetail[i]->isChecked();
    std::optional<bool> contractValid;
    // isHidden() tells whether the check box itself was hidden. isVisible() would also be false
    // while the dialog is not on screen, and an existing mark would be taken for none. Without a
    // mark the answer stays empty, which differs from an unticked box.
    if (!chkSuspiciousContract->isHidden())
        contractValid = chkSuspiciousContract->isChecked();
    return CorrectionFromEntries(m_id, entries(), processed, contractValid, Clock::current().now());
}

// Works in a fixed order: check, show the new forms, save, follow up. A failed check or a missing
// row returns before any follow-up and leaves the entries in place.
void frmChangeScore::cmdOkClick() {
    try {
        const CorrectionCheck check = CheckCorrectionEntries(entries(), GetResultTPC());
        // Done before the fault is looked at, so after a refusal the boxes already show the
        // normalised forms.
        showEntries(check.entries);
        if (check.fault) {
            MsgBox(check.fault->message, PromptButtons::Ok, PromptIcon::Exclamation);
            // The focus moves after the message is closed. Its arrival makes eventFilter select
            // the whole text, so typing replaces the faulty entry.
            txtDetail[check.fault->box]->setFocus();
            return;
        }
        const CorrectionRecord record = correctionRecord();
        const std::optional<CorrectedRow> row = SaveCorrection(record);
        if (!row) {
            MsgBox(GetText(1160), PromptButtons::Ok, PromptIcon::Critical);
            return;
        }
        spreadCorrection({record, *row, shownTexts()});
    } catch (const TmError& error) {
        // Nothing was written; the director may save the same entries again once the other
        // program lets go of the file.
        if (error.number() == ErrorNumber::Locked) {
            // One substitution, so that a "%2" in the path is never filled in.
            MsgBox(GetText(kFileLockedText)
                       .arg(OpenSession.SessionDatabase.name(), QString::number(error.number())),
                   PromptButtons::Ok, PromptIcon::Exclamation);
            return;
        }
        MsgBox(GetText(1089) + QStringLiteral("\r\r") + GetText(1044) + u' ' +
                   QString::number(error.number()) + u'\r' + GetText(1045) + u' ' +
                   error.description(),
               PromptButtons::Ok, PromptIcon::Critical);
    }
    closeDialog(QDialog::Accepted);
}

// The steps within the program come first and need no connection; without a server the method ends
// before the base station is told. A refusal from the station is only reported, as the row is
// already saved by then.
void frmChangeScore::spreadCorrection(const SavedCorrection& saved) {
    QueueCorrectionForApp(saved);
    UpdateCorrectedListRow(m_resultList, saved);
    ShowCorrectionInMatrix(saved);
    WriteProgramLog(CorrectionLogLine(saved.shown));
    // The box holds text, so Val reads its leading number: "12" gives 12.
    SuspiciousContractCheck::current().check(int16_t(Val(saved.shown[BoardBox])));
    ReadPassViews::current().refreshResultDisplays();
    if (!StationLink.ServerFound)
        return;
    if (const std::optional<int> refused = SendCorrectionToBaseStation(saved))
        MsgBox(GetText(1114) + u'\r' + GetText(1044) + u' ' + QString::number(*refused),
               PromptButtons::Ok, PromptIcon::Critical);
}

// The flag is set before done(), whose signals may reach code that asks closed(). Escape and the
// title bar's close button take QDialog's own reject() and leave the flag as it is.
void frmChangeScore::closeDialog(int code) {
    m_closed = true;
    done(code);
}

bool frmChangeScore::eventFilter(QObject* watched, QEvent* event) {
    auto* textBox = qobject_cast<QLineEdit*>(watched);
    // A watched object that is no line edit gives a null pointer, which could match an empty place
    // in the array; the test below therefore checks the pointer as well.
    const auto found = std::find(txtDetail.begin(), txtDetail.end(), textBox);
    if (!textBox || found == txtDetail.end())
        return QDialog::eventFilter(watched, event);
    const int index = int(found - txtDetail.begin());
    if (event->type() == QEvent::FocusIn) {
        SelectAllText(textBox);
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys carry no text, and Backspace or Ctrl+C carry a control character, so they
        // pass on untouched.
        if (key->text().size() == 1 && key->text()[0].isPrint()) {
            const QChar typed = key->text()[0];
            // The text passed is the one before this key, since the filter runs ahead of the box's
            // own handling.
            const QChar entered = DetailBoxKey(index, textBox->text(), typed, GetLanguage());
            if (entered != typed) {
                // insert() replaces a selection, as typing does. Returning true then stops the key
                // here; otherwise the box would add the typed character as well.
                textBox->insert(QString(entered));
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tally
