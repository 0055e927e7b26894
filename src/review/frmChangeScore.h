#pragma once

// The director's dialog on one stored result: its fields to correct, its flags, its
// suspicious-contract mark, and the board around it (the board's results in the group, the
// deal, the double-dummy table and the hands' points). OK checks the entries
// (CheckCorrectionEntries), saves the row in place (SaveCorrection) and calls the follow-ups
// (CorrectionFollowUps); Cancel closes without writing.

#include "review/CorrectionFollowUps.h"
#include "review/CorrectionSave.h"
#include "review/ScoreEntry.h"

#include <QDialog>
#include <array>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tally {

class DDSUserControl;
class HCPUserControl;
class Table;

class frmChangeScore final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kBoxes = kDetailBoxes;
    static constexpr int kFlags = 6;

    explicit frmChangeScore(QWidget* owner = nullptr);

    // Loads the dialog on the result, fills it and runs it modally over `owner`; `list` is the
    // main window's received-results list.
    static void open(int32_t id, QTreeWidget* list, QWidget* owner);

    // The result to show; set before the dialog is shown.
    void setResultId(int32_t id);
    // The main window's received-results list, whose row of the result takes the correction.
    void setResultList(QTreeWidget* list) { m_resultList = list; }

    // Fills the dialog from the stored row and the board around it. False, after the message
    // saying so, when the row or its section is gone; the dialog is then closed.
    bool activate();
    // The OK button: tests, save and follow-ups; the dialog stays open after a failed test or
    // when the row is gone.
    void cmdOkClick();
    // True once OK or Cancel closed the dialog.
    bool closed() const { return m_closed; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void closeDialog(int code);
    CorrectionEntries entries() const;
    // The boxes the tests normalise take their new forms.
    void showEntries(const CorrectionEntries& entries);
    // The checked entries and ticks as they are stored. A pair or declarer box that holds no
    // number raises the type mismatch.
    CorrectionRecord correctionRecord() const;
    DetailTexts shownTexts() const;
    // What follows a saved correction, in its order.
    void spreadCorrection(const SavedCorrection& saved);

    QString box(int index) const;
    void setBox(int index, const QString& text);

    int32_t m_id = 0;
    bool m_activated = false;
    bool m_closed = false;
    QTreeWidget* m_resultList = nullptr;

    QLabel* lblID = nullptr;
    std::array<QLineEdit*, kBoxes> txtDetail{};
    std::array<QLabel*, kBoxes> lblDetail{};
    std::array<QCheckBox*, kFlags> chkDetail{};
    QLabel* lblSuspiciousContract = nullptr;
    QCheckBox* chkSuspiciousContract = nullptr;
    QTreeWidget* lvlBoardResults = nullptr;
    Table* myTable = nullptr;
    DDSUserControl* DDSContainer = nullptr;
    HCPUserControl* m_points = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdHelp = nullptr;
};

} // namespace tally
