/*
 * Puts the texts of the current language on the main window's widgets. LocalizeMainForm takes the
 * controls from the window and works through them pane by pane, with small helpers for the two
 * lists, the tab strips and the combo boxes. Texts are looked up by id, not translated from what
 * is on the screen, so it can run again after each language change. Cells that hold a fixed word
 * are found by a tag or by not being empty, and other cells keep their contents. Lists, tabs and
 * combo boxes must already have their rows and entries, since these are renamed here and not
 * added.
 */
#include "shell/MainWindowTexts.h"

#include "common/FileHelpers.h"
#include "common/MainWindowStatus.h"
#include "common/MonitorGrids.h"
#include "common/ResultColumns.h"
#include "common/TextFit.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/ServerServices.h"
#include "platform/PromptService.h"
#include "platform/Twips.h"
#include "shell/ListColumns.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/ProgramModeLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>

namespace tally {

namespace {

constexpr int kClientCell = 2;
constexpr int kUploadCell = 3;
// The row of the base station's information that names its region by its number.
constexpr int kRegionRow = 8;

// For headers, grid cells and sort keys, which have no accelerator to show.
QString plain(int id) {
    return RemoveAccelerator(GetText(id));
}

// The number a tag holds; 0 for an empty or other tag.
int tagNumber(const QVariant& tag) {
    return tag.toString().toInt();
}

void localizeServerInformation(QTreeWidget* list) {
    list->setHeaderLabels({GetText(2408), GetText(2409)});
    // The second id breaks the sequence, so the labels are listed in row order instead of being
    // computed.
    const int labels[] = {2400, 2482, 2401, 2402, 2403, 2404, 2405, 2406, 2407};
    for (int row = 0; row < 9 && row < list->topLevelItemCount(); ++row)
        list->topLevelItem(row)->setText(0, GetText(labels[row]));
    if (QTreeWidgetItem* state = list->topLevelItem(0)) {
        // The state row keeps a text id in column 0. Without a positive one its text stays as it
        // is.
        const int id = tagNumber(state->data(0, kItemTagRole));
        if (id > 0)
            state->setText(1, GetText(id));
    }
    if (QTreeWidgetItem* region = list->topLevelItem(kRegionRow)) {
        // The region row keeps its tag in column 1, and it is a region number to be turned into a
        // name, not a text id.
        const int number = tagNumber(region->data(1, kItemTagRole));
        if (number > 0)
            region->setText(1, GetRegionName(number));
    }
    // The designed widths fit another font: each column as wide as its texts in this one.
    list->resizeColumnToContents(0);
    list->resizeColumnToContents(1);
}

void localizeTablesList(QTreeWidget* list) {
    QStringList headers;
    // Columns 1 to 5 give the ids 2415 to 2419.
    for (int column = 1; column <= 5; ++column)
        headers << GetText(column + 2414);
    list->setHeaderLabels(headers);
    for (int column = 0; column < list->columnCount(); ++column)
        WidenColumnToHeader(list, column);
    // An upload cell that is not empty gets the one fixed word again. A client cell is rewritten
    // only when its row has a tag; in other rows its text is left alone.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        if (!item->text(kUploadCell).isEmpty())
            item->setText(kUploadCell, GetText(2420));
        if (!item->data(0, kItemTagRole).toString().isEmpty())
            item->setText(kClientCell, GetText(2422));
    }
}

// Stops at the shorter of the two, so a strip with fewer tabs than ids is no error.
void setTabTexts(QTabBar* strip, const QList<int>& ids) {
    for (int tab = 0; tab < ids.size() && tab < strip->count(); ++tab)
        strip->setTabText(tab, GetText(ids[tab]));
}

// Renames entries in place, which keeps the selection and the number of entries; clearing and
// refilling the box would lose the choice made in it.
void setEntries(QComboBox* combo, const QStringList& texts, int first = 0) {
    for (int e = 0; e < texts.size(); ++e)
        combo->setItemText(first + e, texts[e]);
}

} // namespace

QString MainWindowCaption(const QString& session) {
    return kProgramTitle + QStringLiteral(" - ") + session;
}

void LocalizeMainForm(frmMain& window) {
    const MainWindowControls& c = window.controls();
    const int language = GetLanguage();
    window.menus().localize();

    localizeServerInformation(c.lvwWTCPInfo);

    c.cmdApplyFilter->setText(GetText(17));
    c.cmdResetFilter->setText(GetText(18));
    c.cmdSort->setText(GetText(20));
    c.cmdResetSort->setText(GetText(21));
    c.chkFilterSuspiciousContractsOnly->setText(GetText(1686));
    const int buttonWidth = TwipsToPixels(language == German ? 2000 : 1800);
    for (QPushButton* button : {c.cmdApplyFilter, c.cmdResetFilter, c.cmdSort, c.cmdResetSort})
        button->setFixedWidth(buttonWidth);

    setTabTexts(c.tabResults, {2478, 2479, 2480, 2481, 2486});
    setTabTexts(c.tbsTafels, {2413, 2414});
    localizeTablesList(c.lvwTafels);
    c.lvwTDcalls->setHeaderLabels({plain(2427), plain(2428), plain(2429), plain(2440)});
    // A call's section, table, round and time, bold as a new call is.
    const QStringList widestCall[] = {{"WW"}, {"888"}, {"88"}, {"88:88:88"}};
    // The widths are measured on sample texts, not on the calls present, so an empty list gets the
    // same columns as a full one.
    for (int column = 0; column < 4; ++column)
        FitColumnToTexts(c.lvwTDcalls, column, widestCall[column], true);
    c.lblTDcall->setText(GetText(1684));

    StatusPanelBar* bar = c.StatusBar1;
    bar->panel(1)->setText(GetText(2423) + QStringLiteral(": ") + GetLocalComputerName());
    // The panel keeps the id of its status text in a property. With no positive id there, the text
    // it shows stays.
    const int readStatus = tagNumber(bar->panel(2)->property(kTagProperty));
    if (readStatus > 0)
        bar->panel(2)->setText(GetText(readStatus));
    ShowProgramModeInStatusBar(window);
    ShowPagerConnected(window.foundTransmitter);
    if (!OpenSession.SessionOpen)
        window.setWindowTitle(MainWindowCaption(GetText(1489)));

    QStringList resultHeaders;
    for (const ResultColumnSpec& column : kResultColumnSpecs)
        resultHeaders << plain(column.caption);
    c.lvwReceivedData->setHeaderLabels(resultHeaders);
    WidenFollowingColumns(c.lvwReceivedData);
    for (QTableWidget* grid : c.fleMonitor) {
        // releaseSessionGrids leaves a monitor grid with one column, which has no place for these
        // two labels.
        if (grid->columnCount() <= 2)
            continue;
        const std::pair<int, int> cells[] = {{2, 2427}, {4, 2428}};
        for (const auto& [column, id] : cells) {
            grid->setCurrentCell(0, column);
            // A cell that was never written has no item. The grid takes ownership of the one set
            // here.
            if (!grid->item(0, column))
                grid->setItem(0, column, new QTableWidgetItem);
            grid->item(0, column)->setText(plain(id));
        }
    }
    if (c.flePlayers->columnCount() > 2)
        FormatPlayersGrid(c.flePlayers, c.flePlayers->rowCount() + 1);

    setTabTexts(c.tbsFilterSort, {2449, 2477, 2500});
    // The four filter rows get the same texts: fields from 2700 to 2706, operators from 2707 to
    // 2711, and 2712 for the label.
    for (int row = 0; row < 4; ++row) {
        QStringList fields;
        for (int e = 0; e <= 6; ++e)
            fields << GetText(e + 2700);
        setEntries(c.cboFilter[row], fields);
        QStringList operators;
        for (int e = 0; e <= 4; ++e)
            operators << GetText(e + 2707);
        setEntries(c.cboCompare[row], operators);
        c.lblAnd[row]->setText(GetText(2712));
    }
    // The sort keys start with the same text as the filter fields, followed by the result columns
    // from Id to Direction. Date and time share the last key, their two captions joined by a
    // slash. The order must match that of the existing entries, which are renamed by position.
    for (int row = 0; row < 4; ++row) {
        QStringList keys{GetText(2700)};
        for (int column = ResultColumn::Id; column <= ResultColumn::Direction; ++column)
            keys << plain(kResultColumnSpecs[size_t(column)].caption);
        keys << plain(kResultColumnSpecs[ResultColumn::Date].caption) + QLatin1Char('/') +
                    plain(kResultColumnSpecs[ResultColumn::Time].caption);
        setEntries(c.cboSort[row], keys);
        setEntries(c.cboAscDesc[row], {GetText(723), GetText(724)});
    }
    c.chkSuspiciousContract[0]->setText(GetText(1673));
    c.chkSuspiciousContract[1]->setText(GetText(1674));
    // k from 0 to 4 gives the ids 1667 to 1671.
    for (int k = 0; k < 5; ++k)
        c.lblSuspiciousContracts[k]->setText(GetText(k + 1667));
    c.lblSuspiciousContractFound->setText(GetText(1672));
    c.chkAutoCheckSuspiciousContracts->setText(GetText(1675));
    c.cmdRunCheckSuspiciousContracts->setText(GetText(1676));
}

} // namespace tally
