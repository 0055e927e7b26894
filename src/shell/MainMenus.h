#pragma once

#include <QHash>
#include <QList>
#include <QString>

class QAction;
class QMainWindow;
class QMenu;

namespace tally {

// The main window's menu bar and its two popup menus. Every item is an action named after its
// group and its position in the group ("mnuFile_0" is File > Open; separators count), a submenu
// is reached through its item ("mnuTools_5") and is itself named after its group ("mnuDatabase").
// The language items are "mnuLanguage_0" to "mnuLanguage_9"; the popups are "mnuPopup" (items
// "mnuPopUpItem_<n>") and "mnuScorePopup" (items "mnuScorePopupItem_<n>").
class MainMenus {
public:
    // Builds the menus into the window, every item enabled or disabled, shown or hidden, as the
    // window opens.
    explicit MainMenus(QMainWindow& window);

    // The item of a group; nullptr when the group has no item at that position.
    QAction* item(const QString& group, int index) const;
    QMenu* tablesPopup() const { return m_tablesPopup; }
    QMenu* resultsPopup() const { return m_resultsPopup; }
    const QList<QAction*>& languageItems() const { return m_languages; }

    // Every captioned item takes the text of its id in the current language (English where it
    // is not translated yet). Separators and the language items keep their captions.
    void localize();

private:
    struct Entry {
        int index;
        int textId; // 0: a separator
        const char* submenu = nullptr;
    };
    static QList<Entry> submenuEntries(const QString& group);
    void fill(QMenu* menu, const QString& group, const QList<Entry>& entries);
    QAction* add(QMenu* menu, const QString& group, const Entry& entry);

    QMainWindow& m_window;
    QHash<QString, QAction*> m_items;
    QHash<QString, int> m_textIds;
    QList<QAction*> m_languages;
    QMenu* m_tablesPopup = nullptr;
    QMenu* m_resultsPopup = nullptr;
};

} // namespace tally
