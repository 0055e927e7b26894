#pragma once

#include "common/ResultColumns.h"
#include "platform/Installable.h"
#include "platform/PromptService.h"

#include <QDialog>

class QCheckBox;
class QCloseEvent;
class QPushButton;

namespace tally {

// The widths of the main window's received-results list: saved for the columns that the
// stored choice shows, and applied from the stored choice and widths.
class ResultColumnLayout : public Installable<ResultColumnLayout> {
public:
    virtual ~ResultColumnLayout() = default;
    virtual void saveWidths() = 0;
    virtual void applyWidths() = 0;
    // Without a main window: nothing to save or apply.
    static ResultColumnLayout& fallback();
};

// Chooses which columns of the received-results list are shown. However it
// closes, the choice is stored and applied: the widths of the columns shown so far are saved
// first, so that a column hidden now gets its width back when it is shown again.
class frmColumns final : public QDialog, public LoadedWhenOpened {
public:
    static constexpr int kColumns = kResultColumns;

    explicit frmColumns(QWidget* parent = nullptr);

    void Form_Load() override;
    int exec() override;
    void cmdClose_Click();

    QCheckBox* chkScores(int column) const { return m_boxes[column]; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Unload();

    QCheckBox* m_boxes[kColumns];
    QPushButton* cmdClose;
    QPushButton* cmdHelp;
    bool m_unloaded = false;
};

} // namespace tally
