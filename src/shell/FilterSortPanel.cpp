/*
 * Keeps four filter rows and four sort rows consistent with the entries chosen in them, and passes
 * a checked filter on to the result views. Choosing an entry shows, hides or resets the rest of
 * its row, and typed characters go through the event filter before the value box sees them.
 * Applying asks filterRefusal first, and a refusal leaves the stored filter and the views
 * untouched. Sorting stores nothing here: it refuses repeated entries and otherwise has the list
 * filled again.
 */
#include "shell/FilterSortPanel.h"

#include "common/DialogHelpers.h"
#include "common/Texts.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"
#include "shell/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace tally {

namespace {

constexpr int kSectionField = 1;
// An index in the comparison combo. The op of a stored condition is one higher, so between is
// stored as 5.
constexpr int kBetween = 4;
constexpr int kRows = 4;

void refuse(const QString& text) {
    MsgBox(text, PromptButtons::Ok, PromptIcon::Exclamation);
}

// The same non-empty entry in two of the combos.
template <typename Combos> bool sameEntryTwice(const Combos& combos) {
    // Indexes 2, 0, 2, 0 give true through rows 0 and 2; the two zeros are rows without an entry
    // and do not count as equal.
    for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j < kRows; ++j) {
            if (i != j && combos[i]->currentIndex() != 0 &&
                combos[i]->currentIndex() == combos[j]->currentIndex())
                return true;
        }
    }
    return false;
}

// setCurrentIndex emits nothing when the index stays the same, so the handler is called directly,
// and the blocked signal keeps it from running twice. Resetting a row that is already at 0 thereby
// still hides and clears its controls.
void setEntry(QComboBox* combo, int entry, const std::function<void()>& clicked) {
    {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(entry);
    }
    clicked();
}

} // namespace

FilterSortPanel::FilterSortPanel(const MainWindowControls& controls, const ShellServices& services)
    : c(controls), m_services(services) {
    for (int i = 0; i < kRows; ++i) {
        connect(c.cboFilter[i], &QComboBox::currentIndexChanged, this,
                [this, i] { cboFilter_Click(i); });
        connect(c.cboCompare[i], &QComboBox::currentIndexChanged, this,
                [this, i] { cboCompare_Click(i); });
        connect(c.cboSort[i], &QComboBox::currentIndexChanged, this,
                [this, i] { cboSort_Click(i); });
        c.txtValue1[i]->installEventFilter(this);
        c.txtValue2[i]->installEventFilter(this);
    }
    connect(c.cmdApplyFilter, &QPushButton::clicked, this, &FilterSortPanel::cmdApplyFilter_Click);
    connect(c.cmdResetFilter, &QPushButton::clicked, this, &FilterSortPanel::cmdResetFilter_Click);
    connect(c.cmdSort, &QPushButton::clicked, this, &FilterSortPanel::cmdSort_Click);
    connect(c.cmdResetSort, &QPushButton::clicked, this, &FilterSortPanel::cmdResetSort_Click);
}

void FilterSortPanel::cboFilter_Click(int row) {
    const bool chosen = c.cboFilter[row]->currentIndex() != 0;
    if (chosen) {
        c.cboCompare[row]->show();
        c.txtValue1[row]->show();
        // Entry 0 is not between, so this handler also hides the second value and its label.
        setEntry(c.cboCompare[row], 0, [this, row] { cboCompare_Click(row); });
    } else {
        for (QWidget* control : std::initializer_list<QWidget*>{c.cboCompare[row], c.txtValue1[row],
                                                                c.txtValue2[row], c.lblAnd[row]})
            control->hide();
    }
    // The typed values go at every change of field, because the characters allowed and the way two
    // bounds are compared depend on the field.
    c.txtValue1[row]->clear();
    c.txtValue2[row]->clear();
}

void FilterSortPanel::cboCompare_Click(int row) {
    const bool between = c.cboCompare[row]->currentIndex() == kBetween;
    c.lblAnd[row]->setVisible(between);
    c.txtValue2[row]->setVisible(between);
}

int FilterSortPanel::FilterValueKeyPress(int row, int key) const {
    if (c.cboFilter[row]->currentIndex() == kSectionField) {
        // 'b' (98) becomes 98 - 97 + 65 = 66, which is 'B'. Besides letters only codes up to 32
        // are kept, so a digit gives 0 and is dropped.
        if (key >= 'a' && key <= 'z')
            return key - 'a' + 'A';
        return (key >= 'A' && key <= 'Z') || key <= 32 ? key : 0;
    }
    FilterNumericKey(key, false, true);
    return key;
}

int FilterSortPanel::rowOfValueBox(const QObject* box) const {
    for (int i = 0; i < kRows; ++i) {
        if (box == c.txtValue1[i] || box == c.txtValue2[i])
            return i;
    }
    return -1;
}

bool FilterSortPanel::eventFilter(QObject* watched, QEvent* event) {
    const int row = rowOfValueBox(watched);
    if (row < 0)
        return false;
    auto* box = static_cast<QLineEdit*>(watched);
    if (event->type() == QEvent::FocusIn) {
        // The line edit handles the focus event only after this filter returns, so the selection
        // waits for the event loop. With the box as context, the call is dropped if the box is
        // destroyed first.
        QTimer::singleShot(0, box, [box] { SelectAllText(box); });
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    if (typed.size() != 1 || typed.at(0) < QLatin1Char(' '))
        return false; // editing and moving keys are no typed characters
    const int code = FilterValueKeyPress(row, typed.at(0).unicode());
    if (code == 0)
        return true;
    // A changed character is inserted here, replacing selected text as typing does, and the event
    // is consumed so that the original character is not entered as well.
    if (code != typed.at(0).unicode()) {
        box->insert(QString(QChar(code)));
        return true;
    }
    return false;
}

QString FilterSortPanel::filterRefusal() const {
    if (sameEntryTwice(c.cboFilter))
        return GetText(1002);
    for (int i = 0; i < kRows; ++i) {
        const int field = c.cboFilter[i]->currentIndex();
        if (field == 0)
            continue;
        const bool between = c.cboCompare[i]->currentIndex() == kBetween;
        const QString first = c.txtValue1[i]->text();
        const QString second = c.txtValue2[i]->text();
        // The second value counts only for between; for other comparisons it is hidden and may be
        // empty. This check also makes sure that at(0) below has a character to read.
        if (first.isEmpty() || (between && second.isEmpty()))
            return GetText(1000) + u' ' + c.cboFilter[i]->currentText() + u' ' + GetText(1001);
        if (!between)
            continue;
        // Sections compare by the code of their first character, other fields as numbers: 9 to 10
        // passes, although "10" sorts before "9" as text. The first bound must be strictly lower,
        // so 5 to 5 is refused.
        const bool ascending = field == kSectionField
                                   ? first.at(0).unicode() < second.at(0).unicode()
                                   : Val(second) > Val(first);
        if (!ascending)
            return GetText(1003);
    }
    return {};
}

void FilterSortPanel::cmdApplyFilter_Click() {
    const QString refusal = filterRefusal();
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    m_services.views->fillReceivedDataList();
    m_filter.active = true;
    for (int i = 0; i < kRows; ++i) {
        ResultFilterCondition& condition = m_filter.conditions[i];
        // Emptied before the field is looked at, so that a row no longer in use keeps nothing from
        // the filter applied before.
        condition = {};
        const int field = c.cboFilter[i]->currentIndex();
        if (field == 0)
            continue;
        condition.field = static_cast<int16_t>(field);
        condition.op = static_cast<int16_t>(c.cboCompare[i]->currentIndex() + 1);
        condition.value1 = c.txtValue1[i]->text();
        if (condition.op == kBetween + 1)
            condition.value2 = c.txtValue2[i]->text();
    }
    m_services.views->setResultsFilter(m_filter);
}

void FilterSortPanel::cmdResetFilter_Click() {
    for (int i = 0; i < kRows; ++i)
        setEntry(c.cboFilter[i], 0, [this, i] { cboFilter_Click(i); });
    m_filter = {};
    m_services.views->setResultsFilter(m_filter);
    c.chkFilterSuspiciousContractsOnly->setChecked(false);
    c.fraFilterSort[0]->update();
    m_services.views->fillReceivedDataList();
}

void FilterSortPanel::cboSort_Click(int row) {
    const bool chosen = c.cboSort[row]->currentIndex() != 0;
    c.cboAscDesc[row]->setVisible(chosen);
    // A hidden direction goes back to its first entry, so a sort chosen later in this row does not
    // take over the old direction.
    if (!chosen)
        c.cboAscDesc[row]->setCurrentIndex(0);
}

void FilterSortPanel::cmdSort_Click() {
    if (sameEntryTwice(c.cboSort)) {
        refuse(GetText(1096));
        return;
    }
    m_services.views->fillReceivedDataList();
}

void FilterSortPanel::cmdResetSort_Click() {
    for (int i = 0; i < kRows; ++i)
        setEntry(c.cboSort[i], 0, [this, i] { cboSort_Click(i); });
    c.fraFilterSort[1]->update();
    m_services.views->fillReceivedDataList();
}

} // namespace tally
