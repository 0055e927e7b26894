#pragma once

// Shared by the tests of the session database's schema, queries, open, close and repair:
// results are added as the live result intake stores them. The harness puts the process-wide
// session handle back after every test.

#include "common/ResultReportWindow.h"
#include "common/Settings.h"
#include "database/SessionHandle.h"
#include "database/SessionOpenHooks.h"
#include "database/SessionSections.h"
#include "database/UpdatedBoards.h"
#include "fixtures/SessionBuilder.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "support/TestHarness.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>

namespace tmtest {

// The text of a log file of the log folder ("ErrLog.log"); empty when it was never written.
inline QString logText(const QString& name) {
    return readTextFile(tally::GetLogFileLocation() + QStringLiteral("/") + name);
}

// One ReceivedData row; returns its ID.
struct ResultRow {
    int section = 1;
    int table = 1;
    int round = 1;
    int board = 1;
    QString contract = QStringLiteral("3 NT");
    QString result = QStringLiteral("=");
    bool erased = false;
};

inline qint64 addResult(tally::db::Database& database, const ResultRow& row) {
    database.execute(
        QStringLiteral(R"(INSERT INTO "ReceivedData" ("Section", "Table", "Round",
                         "Board", "PairNS", "PairEW", "Declarer", "NS/EW", "Contract", "Result",
                         "LeadCard", "Remarks", "Erased", "Processed")
                         VALUES (?, ?, ?, ?, 1, 2, 1, 'N', ?, ?, 'SA', '', ?, 0))"),
        {row.section, row.table, row.round, row.board, row.contract, row.result, row.erased});
    return database.lastInsertId();
}

// A section table the test fills: letters by the section number, groups and one-winner
// sections as set (group 1 and two winners unless set).
class FakeSections final : public tally::SessionSections {
public:
    QString letterOf(int section) const override {
        check(section);
        return QString((section - 1) / 26 + 1, QChar(u'A' + (section - 1) % 26));
    }
    int16_t groupOf(int section) const override {
        check(section);
        const auto it = groups.find(section);
        return it == groups.end() ? 1 : it->second;
    }
    bool isOneWinnerSection(int16_t section) const override { return oneWinner.count(section) > 0; }

    std::map<int, int16_t> groups;
    std::set<int> oneWinner;

private:
    static void check(int section) {
        if (section < 1 || section > 78)
            throw tally::TmError(tally::ErrorNumber::SubscriptOutOfRange,
                                 QStringLiteral("Subscript out of range"));
    }
};

// Records every call of the open's and close's hooks by name ("loadSectionTable",
// "setSessionMenuState(true, <path>)"...) while installed.
class HookCalls {
public:
    HookCalls() {
        const auto record = [this](const char* name) {
            return [this, name] { calls.append(QLatin1String(name)); };
        };
        hooks.normaliseTableGroups = record("normaliseTableGroups");
        hooks.loadSectionTable = record("loadSectionTable");
        hooks.loadRoundBoards = record("loadRoundBoards");
        hooks.eraseRoundBoards = record("eraseRoundBoards");
        hooks.createAppUploadQueue = record("createAppUploadQueue");
        hooks.releaseAppUploadQueue = record("releaseAppUploadQueue");
        hooks.releaseSessionGrids = record("releaseSessionGrids");
        hooks.enableAppUploadMenu = record("enableAppUploadMenu");
        hooks.setServerReadStatus = [this](int16_t state) {
            calls.append(QStringLiteral("setServerReadStatus(%1)").arg(state));
        };
        hooks.bindSessionGrids = [this](const QString& path) {
            calls.append(QStringLiteral("bindSessionGrids(%1)").arg(path));
        };
        hooks.setSessionMenuState = [this](bool open, const QString& path) {
            calls.append(
                QStringLiteral("setSessionMenuState(%1, %2)").arg(open ? "true" : "false", path));
        };
        hooks.enableResultFilterControls = [this](bool enable) {
            calls.append(
                QStringLiteral("enableResultFilterControls(%1)").arg(enable ? "true" : "false"));
        };
    }

    void install() { m_installed.emplace(hooks); }

    QStringList calls;

private:
    tally::SessionOpenHooks hooks;
    std::optional<tally::SessionOpenHooks::ScopedInstall> m_installed;
};

// Closes every report window as soon as it shows and keeps its text.
class ReportWindows {
public:
    ReportWindows() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* report =
                    qobject_cast<tally::frmResultReport*>(QApplication::activeModalWidget())) {
                texts.append(report->reportText());
                report->reject();
            }
        });
        m_timer.start(0);
    }

    QStringList texts;

private:
    QTimer m_timer;
};

// A fake section table is installed.
class SessionDatabaseTest : public ::testing::Test {
protected:
    FakeSections sections;
    tally::SessionSections::ScopedInstall installedSections{sections};
    ReportWindows reports;

    // Makes the built file the open session database (without the open's other steps).
    tally::db::Database& useSession(const SessionBuilder& builder) {
        tally::OpenSession.SessionDatabase = tally::db::Database::open(builder.build());
        return tally::OpenSession.SessionDatabase;
    }
};

} // namespace tmtest
