/*
 * Shows one check box for each result column and stores the choice when the dialog closes.
 * Form_Load sets the boxes and clears m_unloaded; the close button leads through closeEvent to
 * Form_Unload, which saves the choice and has the current ResultColumnLayout apply it.
 */
#include "options/Columns.h"
#include "platform/PromptService.h"

#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tally {

namespace {

// Both calls do nothing, so Form_Unload needs no test for a missing list.
class NoResultColumns final : public ResultColumnLayout {
public:
    void saveWidths() override {}
    void applyWidths() override {}
};

} // namespace

ResultColumnLayout& ResultColumnLayout::fallback() {
    static NoResultColumns none;
    return none;
}

frmColumns::frmColumns(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmColumns"));
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraColumns"));
    TagCaption(frame, 1400);
    auto* grid = new QGridLayout(frame);
    constexpr int kRows = 11;
    for (int n = 0; n < kColumns; ++n) {
        m_boxes[n] = new QCheckBox(frame);
        m_boxes[n]->setObjectName(QStringLiteral("chkScores_%1").arg(n));
        TagCaption(m_boxes[n], kResultColumnSpecs[size_t(n)].caption);
        // Fills the grid downwards, 11 boxes to a column: box 13 lands in row 13 % 11 = 2 of
        // column 13 / 11 = 1.
        grid->addWidget(m_boxes[n], n % kRows, n / kRows);
    }
    cmdClose = new QPushButton(this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    TagCaption(cmdClose, 3);
    cmdHelp = new QPushButton(this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    TagCaption(cmdHelp, 7);
    cmdHelp->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    buttons->addWidget(cmdHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
}

void frmColumns::Form_Load() {
    LocalizeControls(this);
    setWindowTitle(RemoveAccelerator(GetText(220)));
    // Lets a dialog that is opened again store its choice again.
    m_unloaded = false;
    for (int n = 0; n < kColumns; ++n)
        m_boxes[n]->setChecked(GetResultColumnVisible(static_cast<int16_t>(n)) == 1);
}

int frmColumns::exec() {
    return RunModal(*this);
}

void frmColumns::cmdClose_Click() {
    close();
}

void frmColumns::closeEvent(QCloseEvent* event) {
    Form_Unload();
    QDialog::closeEvent(event);
}

void frmColumns::Form_Unload() {
    // A further close event finds the flag set and stores nothing a second time.
    if (m_unloaded)
        return;
    m_unloaded = true;
    ResultColumnLayout& layout = ResultColumnLayout::current();
    // Has to come before the loop: it goes by the stored choice, which the loop overwrites.
    layout.saveWidths();
    for (int n = 0; n < kColumns; ++n) {
        SaveResultColumnVisible(static_cast<int16_t>(n), m_boxes[n]->isChecked());
    }
    layout.applyWidths();
}

} // namespace tally
