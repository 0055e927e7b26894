#pragma once

#include "platform/PromptService.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tally {

// The dialog that adds or edits one pager of the pager list: its number, whether it is
// active and which sections it serves. The caller sets the properties, runs the dialog and
// reads them back; the dialog itself touches no file.
class frmPagers final : public QDialog, public LoadedWhenOpened {
public:
    enum Action { AddPager = 1, Added = 2, EditPager = 3, Edited = 4, DeletePager = 5 };
    static constexpr int kLowestPager = 8;
    static constexpr int kHighestPager = 2097151;

    explicit frmPagers(QWidget* parent = nullptr);

    // In: AddPager, EditPager or DeletePager. Out: Added or Edited after OK; unchanged after
    // Cancel.
    int RequiredAction = AddPager;
    QString pagerNumber;
    // "All sections" or "Not active" in the current language, or section letters joined by
    // commas.
    QString pagerSections;

    // Sets the captions and the controls up from the properties; exec() does it first.
    void Form_Load() override;
    int exec() override;

    // The 78 section letters: A to Z, AA to ZZ, AAA to ZZZ.
    static QStringList SectionLetters();
    // The list position of a section letter; -1 for a text that is none.
    static int SectionPosition(const QString& letters);

    // Leaving the number field: false (with the range message) when the number is out of
    // range; otherwise the number is padded to seven digits.
    bool txtPagerNumber_Validate();
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    void buildControls();
    void chkPagerActive_Click(bool active);
    void optSections_Click(int index);
    void clearChoices();
    void showList(bool enabled);
    QString sectionsValue() const;

    QGroupBox* fraPager;
    QLabel* lblPagerNumber;
    QLineEdit* txtPagerNumber;
    QCheckBox* chkPagerActive;
    QRadioButton* optSections[2];
    QButtonGroup* m_choices;
    QListWidget* lstSections;
    QPushButton* cmdClearAllSelections;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
};

} // namespace tally
