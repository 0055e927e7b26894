#pragma once

// Loading tables into the simulated base station, in-process, from a session database that the
// scoring program wrote, through scripted windows.

#include "link/LinkFixture.h"
#include "link/LinkState.h"
#include "session/ProvisioningFixture.h"
#include "session/ProvisioningWindows.h"
#include "session/StepPause.h"
#include "session/provisioning/TableGroups.h"

#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace tmtest {

// The main window's tables list as keys with their selection, and what the wait and report
// windows were given.
class ScriptedWindows final : public tally::ProvisioningWindows {
public:
    struct Item {
        QString key;
        bool selected = false;
    };
    std::vector<Item> items;
    QStringList waitTexts;
    QStringList reports;
    std::vector<bool> refills;    // the allTables of every refill
    QStringList selectedAtRefill; // what was still selected when the list was filled last
    int sessionViewRefreshes = 0;
    int playerViewRefreshes = 0;
    bool waitShown = false;

    void select(const QStringList& keys) {
        for (Item& item : items)
            item.selected = keys.contains(item.key);
    }
    QStringList selectedTableKeys() override {
        QStringList keys;
        for (const Item& item : items)
            if (item.selected)
                keys.append(item.key);
        return keys;
    }
    void deselectTable(const QString& key) override {
        for (Item& item : items)
            if (item.key == key)
                item.selected = false;
    }
    void selectAllTables() override {
        for (Item& item : items)
            item.selected = true;
    }
    void showOwnTables() override { refillTables(false); }
    void refillTables(bool allTables) override {
        refills.push_back(allTables);
        selectedAtRefill = selectedTableKeys();
        items.clear();
        for (const QString& key : tally::ListedTableKeys(allTables))
            items.push_back({key, false});
    }
    void refreshSessionViews() override { ++sessionViewRefreshes; }
    void refreshPlayerNamesView() override { ++playerViewRefreshes; }
    void showWait(const QString& text) override {
        waitShown = true;
        waitTexts.append(text);
    }
    void hideWait() override { waitShown = false; }
    void showReport(const QString& text) override { reports.append(text); }
};

// Notes every pause, runs what happens meanwhile and lets the test clock run on by it.
class NotedPause final : public tally::StepPause {
public:
    std::vector<std::chrono::milliseconds> pauses;
    std::function<void()> during;
    void pause(std::chrono::milliseconds duration) override {
        pauses.push_back(duration);
        if (during)
            during();
        testClock().advanceMs(duration.count());
    }
};

class Loading : public LinkTest, public SessionFixture {
protected:
    // The station found, as the program's detection finds it.
    Loading() { tally::StationLink.ServerFound = true; }

    // The session open as the program opens it (groups repaired, section table built), its
    // tables listed in the scripted list.
    tally::db::Database& open(const SessionBuilder& builder) { return opened(session(builder)); }
    // A session file written before, opened as the program opens it.
    tally::db::Database& open(const QString& path) { return opened(sessionFile(path)); }

    tally::db::Database& opened(tally::db::Database& db) {
        tally::NormaliseTableGroups();
        tally::LoadSectionTable();
        windows.refillTables(true);
        windows.refills.clear();
        return db;
    }

    // The codes of the commands the station carried out.
    std::vector<int> codes() {
        std::vector<int> all;
        for (const tally::Bytes& command : station().executed())
            all.push_back(command.at(0));
        return all;
    }
    // The commands with one code, in order.
    std::vector<tally::Bytes> commands(int code) {
        std::vector<tally::Bytes> found;
        for (const tally::Bytes& command : station().executed())
            if (command.at(0) == code)
                found.push_back(command);
        return found;
    }

    static tally::db::Recordset tablesRow(int section, int table) {
        return tally::OpenSession.SessionDatabase.openDynaset(
            tally::db::TableRows{"Tables", R"("Section" = ? AND "Table" = ?)", {section, table}});
    }
    static tally::db::Value field(int section, int table, const QString& name) {
        return tally::OpenSession.SessionDatabase.lookup(
            QStringLiteral(R"(SELECT "%1" FROM "Tables" WHERE "Section" = ? AND "Table" = ?)")
                .arg(name),
            {section, table});
    }

    ScriptedWindows windows;
    NotedPause pauses;

private:
    const tally::ProvisioningWindows::ScopedInstall m_windows{windows};
    const tally::StepPause::ScopedInstall m_pause{pauses};
};

} // namespace tmtest
