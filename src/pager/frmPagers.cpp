/*
 * Runs a modal dialog whose public fields carry the request in and the result out. Form_Load turns
 * RequiredAction, pagerNumber and pagerSections into control states, the click handlers keep the
 * active box, the two choices and the section list consistent, and cmdOK_Click turns the controls
 * back into those fields. The handlers are wired to signals that only user clicks emit, so code
 * that changes a control itself must call the matching handler as well. Cancel leaves the fields
 * as the caller set them.
 */
#include "pager/frmPagers.h"

#include "common/Texts.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tally {

namespace {

// Both the field's maximum length and the padding width; kHighestPager, 2097151, just fills it.
constexpr int kNumberDigits = 7;

// Adds leading zeros, so "123" becomes "0000123"; text already seven digits long is returned
// unchanged.
QString padded(const QString& number) {
    return number.rightJustified(kNumberDigits, QLatin1Char('0'));
}

} // namespace

frmPagers::frmPagers(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPagers"));
    buildControls();
}

void frmPagers::buildControls() {
    fraPager = new QGroupBox(this);
    lblPagerNumber = new QLabel(fraPager);
    txtPagerNumber = new QLineEdit(fraPager);
    txtPagerNumber->setObjectName(QStringLiteral("txtPagerNumber"));
    txtPagerNumber->setMaxLength(kNumberDigits);
    txtPagerNumber->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), txtPagerNumber));
    chkPagerActive = new QCheckBox(fraPager);
    chkPagerActive->setObjectName(QStringLiteral("chkPagerActive"));
    m_choices = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        optSections[i] = new QRadioButton(fraPager);
        optSections[i]->setObjectName(QStringLiteral("optSections_%1").arg(i));
        m_choices->addButton(optSections[i], i);
    }
    lstSections = new QListWidget(fraPager);
    lstSections->setObjectName(QStringLiteral("lstSections"));
    lstSections->setSelectionMode(QAbstractItemView::MultiSelection);
    cmdClearAllSelections = new QPushButton(fraPager);
    cmdClearAllSelections->setObjectName(QStringLiteral("cmdClearAllSelections"));
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* number = new QHBoxLayout;
    number->addWidget(lblPagerNumber);
    number->addWidget(txtPagerNumber);
    auto* frame = new QVBoxLayout(fraPager);
    frame->addLayout(number);
    frame->addWidget(chkPagerActive);
    frame->addWidget(optSections[0]);
    frame->addWidget(optSections[1]);
    frame->addWidget(lstSections);
    frame->addWidget(cmdClearAllSelections);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraPager);
    layout->addLayout(buttons);

    // clicked and idClicked stay silent on setChecked, so the handlers can set these controls
    // without calling themselves again through the signals.
    connect(chkPagerActive, &QCheckBox::clicked, this,
            [this](bool on) { chkPagerActive_Click(on); });
    connect(m_choices, &QButtonGroup::idClicked, this, [this](int id) { optSections_Click(id); });
    connect(cmdClearAllSelections, &QPushButton::clicked, lstSections,
            &QListWidget::clearSelection);
    // Once OK has changed RequiredAction to Added or Edited, a later loss of focus no longer
    // checks the number or shows the message.
    connect(txtPagerNumber, &QLineEdit::editingFinished, this, [this] {
        if (RequiredAction == AddPager || RequiredAction == EditPager)
            txtPagerNumber_Validate();
    });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

// The length is the outer loop, which puts all single letters before the doubles and triples.
// SectionPosition computes rows from this order, so the two must change together.
QStringList frmPagers::SectionLetters() {
    QStringList letters;
    for (int length = 1; length <= 3; ++length)
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            letters << QString(length, QLatin1Char(letter));
    return letters;
}

int frmPagers::SectionPosition(const QString& letters) {
    // Only a letter written one to three times is a section; anything else (a file edited
    // by hand) names no entry of the list.
    if (letters.isEmpty() || letters.size() > 3 || letters[0] < QLatin1Char('A') ||
        letters[0] > QLatin1Char('Z') || letters != QString(letters.size(), letters[0]))
        return -1;
    // Each length fills a block of 26 rows: "A" gives 0, "BB" gives 1 * 26 + 1 = 27 and "ZZZ"
    // gives 2 * 26 + 25 = 77.
    return static_cast<int>(letters.size() - 1) * 26 + (letters[0].unicode() - 'A');
}

void frmPagers::Form_Load() {
    fraPager->setTitle(GetText(1700));
    lblPagerNumber->setText(GetText(1701));
    chkPagerActive->setText(GetText(1702));
    optSections[0]->setText(GetText(1703));
    optSections[1]->setText(GetText(1704));
    cmdClearAllSelections->setText(GetText(1705));
    cmdOK->setText(GetText(5));
    cmdCancel->setText(GetText(6));
    // Emptied first so that loading again doesn't add the rows twice, which would also drop the
    // earlier selection.
    lstSections->clear();
    lstSections->addItems(SectionLetters());

    switch (RequiredAction) {
    case AddPager:
        setWindowTitle(GetText(1695));
        chkPagerActive->setChecked(true);
        optSections[0]->setChecked(true);
        optSections_Click(0);
        break;
    case EditPager: {
        setWindowTitle(GetText(1696));
        txtPagerNumber->setText(pagerNumber);
        // Splitting an empty string still yields one empty item, so first() always has something
        // to return.
        const QStringList items = pagerSections.split(QLatin1Char(','));
        if (items.first() == GetText(2504)) {
            optSections[0]->setChecked(true);
            optSections_Click(0);
        } else if (items.first() == GetText(2505)) {
            chkPagerActive_Click(false);
            chkPagerActive->setChecked(false);
            // The choices stay available: making one ticks the active box again.
            optSections[0]->setEnabled(true);
            optSections[1]->setEnabled(true);
        } else {
            // The choice is checked before its handler runs: the handler may activate the pager,
            // and chkPagerActive_Click falls back to the first choice when it finds neither
            // checked.
            optSections[1]->setChecked(true);
            optSections_Click(1);
            for (const QString& item : items) {
                const int position = SectionPosition(item);
                if (position >= 0)
                    lstSections->item(position)->setSelected(true);
            }
        }
        break;
    }
    case DeletePager:
        setWindowTitle(GetText(1697));
        break;
    default:
        break;
    }
}

int frmPagers::exec() {
    return RunModal(*this);
}

// An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while both
// are cleared.
void frmPagers::clearChoices() {
    m_choices->setExclusive(false);
    optSections[0]->setChecked(false);
    optSections[1]->setChecked(false);
    m_choices->setExclusive(true);
}

// Only enables or disables; selected rows stay selected, so they are still there when the user
// returns to the second choice.
void frmPagers::showList(bool enabled) {
    lstSections->setEnabled(enabled);
    cmdClearAllSelections->setEnabled(enabled);
}

// Also called by optSections_Click, hence the explicit setChecked. Deactivating clears both
// choices; activating with neither checked picks the first, while a choice already made is kept.
void frmPagers::chkPagerActive_Click(bool active) {
    chkPagerActive->setChecked(active);
    optSections[0]->setEnabled(active);
    optSections[1]->setEnabled(active);
    if (!active) {
        clearChoices();
        showList(false);
        return;
    }
    if (!optSections[0]->isChecked() && !optSections[1]->isChecked()) {
        optSections[0]->setChecked(true);
        optSections_Click(0);
    }
}

// Choosing either option activates the pager. The mutual calls end because chkPagerActive_Click
// ticks the box before it could call back here.
void frmPagers::optSections_Click(int index) {
    showList(index == 1);
    if (!chkPagerActive->isChecked())
        chkPagerActive_Click(true);
}

// Both limits are accepted: 8 passes and becomes "0000008", 7 is refused and the focus returns to
// the field.
bool frmPagers::txtPagerNumber_Validate() {
    const double value = Val(txtPagerNumber->text());
    if (value < kLowestPager || value > kHighestPager) {
        MsgBox(GetText(1174), PromptButtons::Ok, PromptIcon::Information);
        txtPagerNumber->setFocus();
        return false;
    }
    txtPagerNumber->setText(padded(txtPagerNumber->text()));
    return true;
}

// Walks the list by row, so the letters come out in list order whatever the order of clicking:
// rows 27 and 0 give "A,BB". The second choice with no row selected counts as not active.
QString frmPagers::sectionsValue() const {
    if (!chkPagerActive->isChecked())
        return GetText(2505);
    if (optSections[1]->isChecked()) {
        QStringList selected;
        for (int row = 0; row < lstSections->count(); ++row)
            if (lstSections->item(row)->isSelected())
                selected << lstSections->item(row)->text();
        return selected.isEmpty() ? GetText(2505) : selected.join(QLatin1Char(','));
    }
    return optSections[0]->isChecked() ? GetText(2504) : GetText(2505);
}

void frmPagers::cmdOK_Click() {
    if (RequiredAction == AddPager || RequiredAction == EditPager) {
        // Must precede reading the text, as it pads the number. On failure the dialog stays open
        // with its fields untouched.
        if (!txtPagerNumber_Validate())
            return;
        RequiredAction = RequiredAction == AddPager ? Added : Edited;
        pagerNumber = txtPagerNumber->text();
        pagerSections = sectionsValue();
    }
    accept();
}

void frmPagers::cmdCancel_Click() {
    reject();
}

} // namespace tally
