#pragma once

#include <QDialog>
#include <QList>
#include <functional>

class QAction;
class QComboBox;
class QGroupBox;
class QMenu;
class QPushButton;

namespace tally {

// The chooser of the first start: the user picks the program's language; closing the dialog
// in any way applies the language selected (English when nothing was touched). Danish is
// chosen from the language menu only.
class frmLanguage : public QDialog {
    Q_OBJECT
public:
    explicit frmLanguage(QWidget* parent = nullptr);

    int selectedLanguage() const;
    void done(int result) override;

private:
    // Shows the dialog's own texts in a language, read from the table as they stand.
    void showInLanguage(int language);

    QGroupBox* m_frame;
    QComboBox* m_languages;
    QPushButton* m_close;
};

// Shows the chooser modally.
void RunLanguageChooser();

// Settles the language while the main window loads: the setting `Language`, the chooser when
// none was chosen yet ("-1" or missing), English for anything else outside 0 to 9. Returns the
// language in force.
int SettleStartupLanguage(const std::function<void()>& showChooser = RunLanguageChooser);

// The ten items `mnuLanguage_0` to `mnuLanguage_9` of the language menu (property "index" 0 to
// 9), with their captions in their own languages, never translated.
QList<QAction*> CreateLanguageMenuItems(QMenu* menu);
// Checks the item of the language and unchecks the others.
void CheckLanguageItem(const QList<QAction*>& items, int language);

// What the main window does after a change of language.
struct LanguageChangeHooks {
    std::function<void()> localizeMainForm;
    std::function<bool()> sessionOpen;
    // With a session open: reset the received-results filter, then rebuild the results
    // matrix, so that they show the notation of the new language.
    std::function<void()> resetResultsFilter;
    std::function<void()> rebuildResultsMatrix;
};

// The user picked item `language` of the language menu.
void ChangeLanguageFromMenu(const QList<QAction*>& items, int language,
                            const LanguageChangeHooks& hooks);

} // namespace tally
