/*
 * Builds the menu bar and the two popup menus from tables of positions and text ids and keeps
 * their actions in a hash under names such as mnuFile_0. fill() hands each row to add(), which
 * makes and registers the action and, for an item with a submenu, calls fill() again with the rows
 * of submenuEntries(). The captions stay empty until localize() runs, which is needed again after
 * a change of language. The start states come last, since they look their items up by name.
 */
#include "shell/MainMenus.h"

#include "common/LanguageChoice.h"
#include "common/Texts.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace tally {

namespace {

// The key of both m_items and m_textIds: group mnuTools and position 5 give mnuTools_5.
// kInitialStates spells such names out, so a change of the form must reach it too.
QString itemName(const QString& group, int index) {
    return group + QLatin1Char('_') + QString::number(index);
}

struct InitialState {
    const char* item;
    bool enabled;
    bool visible;
};

// What differs from enabled and shown when the window opens.
constexpr InitialState kInitialStates[] = {
    {"mnuFile_1", false, true},     {"mnuFile_2", false, true},    {"mnuFile_4", false, true},
    {"mnuFile_5", false, true},     {"mnuFile_7", false, true},    {"mnuMain_1", false, true},
    {"mnuSession_3", false, true},  {"mnuSession_4", false, true}, {"mnuSession_10", true, false},
    {"mnuSession_11", true, false}, {"mnuMain_2", false, true},    {"mnuTools_5", false, true},
};

} // namespace

// A group without rows here gives an empty list. mnuLanguage has none, because add() fills that
// submenu from CreateLanguageMenuItems().
QList<MainMenus::Entry> MainMenus::submenuEntries(const QString& group) {
    static const QHash<QString, QList<Entry>> submenus = {
        {QStringLiteral("mnuFileExport"), {{0, 248}, {1, 249}}},
        {QStringLiteral("mnuDatabase"), {{0, 224}, {1, 225}}},
        {QStringLiteral("mnuTallymaker"), {{0, 227}, {1, 228}, {2, 0}, {3, 244}}},
        {QStringLiteral("mnuOptions"), {{0, 2474}, {1, 2473}, {2, 254}}},
    };
    return submenus.value(group);
}

MainMenus::MainMenus(QMainWindow& window) : m_window(window) {
    QMenuBar* bar = window.menuBar();
    bar->setObjectName(QStringLiteral("mnuMain"));
    struct TopMenu {
        int index;
        int textId;
        const char* group;
        QList<Entry> entries;
    };
    // The rows' order is the order on screen, while the written position only forms the name.
    // Positions may therefore have gaps: mnuSession has no 0 and no 7.
    const QList<TopMenu> topMenus = {
        {0,
         200,
         "mnuFile",
         {{0, 201},
          {1, 246},
          {2, 202},
          {3, 0},
          {4, 247, "mnuFileExport"},
          {5, 250},
          {6, 0},
          {7, 253},
          {8, 0},
          {9, 203}}},
        {1,
         204,
         "mnuSession",
         {{1, 206},
          {2, 0},
          {3, 207},
          {4, 208},
          {5, 243},
          {6, 240},
          {8, 0},
          {9, 210},
          {10, 0},
          {11, 245},
          {12, 0},
          {13, 252},
          {14, 255}}},
        {2,
         211,
         "mnuServer",
         {{0, 212}, {1, 213}, {2, 241}, {3, 0}, {4, 214}, {5, 215}, {6, 0}, {7, 217}, {8, 216}}},
        {3,
         219,
         "mnuTools",
         {{0, 220},
          {1, 0},
          {2, 221},
          {3, 222},
          {4, 0},
          {5, 223, "mnuDatabase"},
          {6, 0},
          {7, 226, "mnuTallymaker"},
          {8, 0},
          {9, 239, "mnuLanguage"},
          {10, 0},
          {11, 229, "mnuOptions"}}},
        {4, 230, "mnuHelp", {{2, 231}}},
    };
    for (const TopMenu& top : topMenus) {
        QMenu* menu = bar->addMenu(QString());
        menu->setObjectName(QLatin1String(top.group));
        QAction* item = menu->menuAction();
        // The top menus bypass add(), so they are registered here; this is what lets mnuMain_1 in
        // the start states disable the whole session menu.
        item->setObjectName(itemName(QStringLiteral("mnuMain"), top.index));
        m_items.insert(item->objectName(), item);
        m_textIds.insert(item->objectName(), top.textId);
        fill(menu, QLatin1String(top.group), top.entries);
    }
    item(QStringLiteral("mnuFile"), 0)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    item(QStringLiteral("mnuFile"), 1)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));

    m_tablesPopup = new QMenu(&window);
    m_tablesPopup->setObjectName(QStringLiteral("mnuPopup"));
    fill(m_tablesPopup, QStringLiteral("mnuPopUpItem"),
         {{0, 232}, {1, 233}, {2, 0}, {3, 234}, {4, 235}, {5, 0}, {6, 236}});
    item(QStringLiteral("mnuPopUpItem"), 6)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    m_resultsPopup = new QMenu(&window);
    m_resultsPopup->setObjectName(QStringLiteral("mnuScorePopup"));
    fill(m_resultsPopup, QStringLiteral("mnuScorePopupItem"),
         {{0, 237}, {1, 238}, {2, 256}, {3, 242}});

    for (const InitialState& state : kInitialStates) {
        // A name that no table above has created would give a null action here.
        QAction* action = m_items.value(QLatin1String(state.item));
        action->setEnabled(state.enabled);
        action->setVisible(state.visible);
    }
}

QAction* MainMenus::item(const QString& group, int index) const {
    return m_items.value(itemName(group, index), nullptr);
}

void MainMenus::fill(QMenu* menu, const QString& group, const QList<Entry>& entries) {
    for (const Entry& entry : entries)
        add(menu, group, entry);
}

QAction* MainMenus::add(QMenu* menu, const QString& group, const Entry& entry) {
    QAction* action = nullptr;
    // Text id 0 makes a separator whatever else the entry holds. It is named and registered like
    // the others, so that mnuSession_10 can be hidden together with mnuSession_11, the item it
    // sets apart.
    if (entry.textId == 0) {
        action = menu->addSeparator();
    } else if (entry.submenu) {
        QMenu* submenu = menu->addMenu(QString());
        const QString subgroup = QLatin1String(entry.submenu);
        submenu->setObjectName(subgroup);
        action = submenu->menuAction();
        // The language items go into m_languages only: item() does not find them, and localize()
        // does not touch them.
        if (subgroup == QLatin1String("mnuLanguage"))
            m_languages = CreateLanguageMenuItems(submenu);
        else
            fill(submenu, subgroup, submenuEntries(subgroup));
    } else {
        action = menu->addAction(QString());
    }
    action->setObjectName(itemName(group, entry.index));
    m_items.insert(action->objectName(), action);
    if (entry.textId != 0)
        m_textIds.insert(action->objectName(), entry.textId);
    return action;
}

void MainMenus::localize() {
    // Whatever enters m_textIds also enters m_items under the same key, so the lookup finds an
    // action; an id registered alone would end in a null pointer.
    for (auto it = m_textIds.cbegin(); it != m_textIds.cend(); ++it)
        m_items.value(it.key())->setText(GetText(it.value()));
}

} // namespace tally
