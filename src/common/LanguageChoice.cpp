/*
 * Lets the user choose the program's language, at the start through a dialog and later through a
 * menu. The stored setting decides whether the dialog is shown; the dialog applies its selection
 * as it closes, and the start-up code then reads the language back. The menu route sets the
 * language first and then calls the main window's hooks. Language numbers also index the captions
 * and the menu items, so these must keep the same order.
 */
#include "common/LanguageChoice.h"
#include "platform/PromptService.h"

#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/TextTable.h"
#include "common/Texts.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"
#include "platform/WindowWait.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tally {

namespace {

constexpr int kNoLanguageChosen = -1;

// Held as UTF-8, so each use goes through fromUtf8. The & marks the access key in the menu; the
// chooser strips it.
const char* const kMenuCaptions[TextTable::kLanguageCount] = {
    "&English", "&Nederlands",   "&Fran\u00e7ais", "&Deutsch", "&T\u00fcrk\u00e7e",
    "&Svenska", "Espa\u00f1&ol", "&Italiano",      "Nors&k",   "Dansk"};

// The chooser shows each language's own entry, without the fallback to English.
QString textOf(int language, int id) {
    // The table holds one block of entries per language: entry 3 of language 2 lies at 2 *
    // kEntriesPerLanguage + 3.
    return TextEntry(language * TextTable::kEntriesPerLanguage + id);
}

} // namespace

frmLanguage::frmLanguage(QWidget* parent)
    : QDialog(parent), m_frame(new QGroupBox(this)), m_languages(new QComboBox(m_frame)),
      m_close(new QPushButton(this)) {
    setObjectName(QStringLiteral("frmLanguage"));
    setModal(true);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_languages->setObjectName(QStringLiteral("cboLanguage"));
    m_close->setObjectName(QStringLiteral("cmdClose"));
    setWindowTitle(QStringLiteral("Language"));
    m_frame->setTitle(QStringLiteral("Language"));
    m_close->setText(QStringLiteral("Close"));

    // Danish is left out here on purpose: it is offered by the language menu only.
    for (int language = English; language <= Norwegian; ++language)
        m_languages->addItem(RemoveAccelerator(QString::fromUtf8(kMenuCaptions[language])),
                             language);
    auto* frameLayout = new QVBoxLayout(m_frame);
    frameLayout->addWidget(m_languages);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_frame);
    layout->addWidget(m_close);

    connect(m_languages, &QComboBox::currentIndexChanged, this,
            [this] { showInLanguage(selectedLanguage()); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // Adding the first item already selected index 0, before the signal was connected. Going to -1
    // first makes the step to 0 a real change, so the dialog's texts are set through
    // showInLanguage.
    m_languages->setCurrentIndex(-1);
    m_languages->setCurrentIndex(0);
}

// Reads the number stored with the item, not its position; with nothing selected toInt gives 0.
int frmLanguage::selectedLanguage() const {
    return m_languages->currentData().toInt();
}

void frmLanguage::showInLanguage(int language) {
    m_close->setText(textOf(language, 3));
    const QString caption = RemoveAccelerator(textOf(language, 239));
    m_frame->setTitle(caption);
    setWindowTitle(caption);
}

// The Close button, Escape and the window's close box all end here, so the selection is applied
// however the dialog is left, before the modal call returns.
void frmLanguage::done(int result) {
    SetLanguage(selectedLanguage());
    QDialog::done(result);
}

void RunLanguageChooser() {
    frmLanguage chooser;
    RunModal(chooser);
}

int SettleStartupLanguage(const std::function<void()>& showChooser) {
    const QString stored = GetLanguageSetting();
    int language = English;
    bool valid = true;
    try {
        language = ToInt16(Val(stored));
    } catch (const TmError&) {
        valid = false; // a number beyond 16 bits is as wrong as any other
    }
    if (valid && language == kNoLanguageChosen) {
        showChooser();
        WindowWait::yieldOnce(WaitKind::LanguageChoice);
        // The chooser returns nothing, so its choice is read back from the settings code.
        return GetLanguage();
    }
    // A stored 12, for example, ends as English, while 7 is kept.
    if (!valid || language < English || language > Danish)
        language = English;
    SetLanguage(language);
    return language;
}

QList<QAction*> CreateLanguageMenuItems(QMenu* menu) {
    QList<QAction*> items;
    for (int language = 0; language < TextTable::kLanguageCount; ++language) {
        QAction* item = menu->addAction(QString::fromUtf8(kMenuCaptions[language]));
        item->setObjectName(QStringLiteral("mnuLanguage_%1").arg(language));
        item->setProperty("index", language);
        item->setCheckable(true);
        items << item;
    }
    return items;
}

void CheckLanguageItem(const QList<QAction*>& items, int language) {
    // Relies on the items standing in language order; a number without an item unchecks them all.
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setChecked(i == language);
}

void ChangeLanguageFromMenu(const QList<QAction*>& items, int language,
                            const LanguageChangeHooks& hooks) {
    // Clicking a checkable item toggles it, so picking the language already in force would clear
    // its mark; this sets it again.
    CheckLanguageItem(items, language);
    // Comes before the hooks, so that they work with the new language. A hook left empty is
    // skipped, and without sessionOpen no session counts as open.
    SetLanguage(language);
    if (hooks.localizeMainForm)
        hooks.localizeMainForm();
    if (hooks.sessionOpen && hooks.sessionOpen()) {
        if (hooks.resetResultsFilter)
            hooks.resetResultsFilter();
        if (hooks.rebuildResultsMatrix)
            hooks.rebuildResultsMatrix();
    }
}

} // namespace tally
