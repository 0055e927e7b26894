#pragma once

#include "platform/SoundPlayer.h"
#include "platform/db/Database.h"
#include "session/IntakeViews.h"
#include "session/ProvisioningFixture.h"
#include "session/ReceivedResults.h"
#include "session/intake/IntakeRecord.h"

#include <QMap>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace tmtest {

// The result list and matrix: what they were asked to show, by result ID.
class RecordingResultViews final : public tally::ReceivedResultViews {
public:
    std::vector<std::pair<int32_t, tally::ReceivedResult>> listRows;
    std::vector<std::pair<int32_t, tally::ReceivedResult>> matrixCells;
    // Section ID, table, declarer and board of every emptied cell.
    std::vector<std::tuple<int, int16_t, int16_t, int16_t>> clearedCells;
    QStringList selected;

    void addListRow(int32_t id, const tally::ReceivedResult& result) override {
        listRows.emplace_back(id, result);
    }
    void removeListRow(int32_t id) override {
        const auto row = std::find_if(listRows.begin(), listRows.end(),
                                      [id](const auto& listed) { return listed.first == id; });
        if (row != listRows.end())
            listRows.erase(row);
        selected.removeOne(QString::number(id));
    }
    QStringList selectedListRows() const override { return selected; }
    void showInMatrix(int32_t id, const tally::ReceivedResult& result) override {
        matrixCells.emplace_back(id, result);
    }
    void clearMatrixCell(tally::SectionId section, int16_t table, int16_t declarer,
                         int16_t board) override {
        clearedCells.emplace_back(section.value, table, declarer, board);
    }

    std::vector<int32_t> listIds() const { return idsOf(listRows); }
    std::vector<int32_t> matrixIds() const { return idsOf(matrixCells); }

private:
    static std::vector<int32_t>
    idsOf(const std::vector<std::pair<int32_t, tally::ReceivedResult>>& rows) {
        std::vector<int32_t> ids;
        for (const auto& row : rows)
            ids.push_back(row.first);
        return ids;
    }
};

// The two tables lists with the tables they hold; a picture for an item that does not exist
// fails as the list itself would.
class FakeTablesLists final : public tally::TablesListViews {
public:
    QStringList mainKeys;   // "section ID-table"
    QStringList windowKeys; // "link number-table"; empty: the window is closed
    QMap<int, int16_t> mainPictures;
    QMap<int, int16_t> windowPictures;

    int mainListItem(const tally::TableKey<tally::SectionId>& key) const override {
        return int(mainKeys.indexOf(keyText(key))) + 1;
    }
    int tablesWindowItem(const tally::TableKey<tally::SectionCode>& key) const override {
        return int(windowKeys.indexOf(keyText(key))) + 1;
    }
    void showMainListLogState(int item, int16_t state) override {
        checkItem(item, mainKeys);
        mainPictures[item] = state;
    }
    void showTablesWindowLogState(int item, int16_t state) override {
        checkItem(item, windowKeys);
        windowPictures[item] = state;
    }

private:
    template <typename Key> static QString keyText(const Key& key) {
        return QString::number(key.section.value) + u'-' + QString::number(key.table);
    }
    static void checkItem(int item, const QStringList& keys) {
        if (item < 1 || item > keys.size())
            throw tally::TmError(tally::ErrorNumber::SubscriptOutOfRange,
                                 QStringLiteral("Index out of bounds"));
    }
};

// The sounds the intake plays, taken instead of the system's player so that tests stay silent.
class RecordingSounds final : public tally::SoundPlayer {
public:
    QStringList played;
    void play(const QString& path) override { played.append(path); }
};

// A session database open with its section table, and the read pass's way with one record:
// stored in a transaction, committed and followed by its actions unless it failed, which rolls
// it back.
class Intake : public Provisioning {
protected:
    tally::db::Database& openSession(const SessionBuilder& builder) {
        tally::db::Database& db = session(builder);
        tally::LoadSectionTable();
        return db;
    }

    using Handler = tally::RecordOutcome (*)(const tally::IntakeRecord&);
    tally::RecordOutcome handle(Handler handler, tally::Bytes bytes, tally::WireProtocol protocol) {
        const tally::IntakeRecord record = tally::ReadIntakeRecord(std::move(bytes), protocol);
        tally::db::Transaction transaction(tally::OpenSession.SessionDatabase);
        tally::RecordOutcome outcome = handler(record);
        if (outcome.disposition == tally::RecordDisposition::Failed) {
            transaction.rollback();
        } else {
            transaction.commit();
            tally::RunAfterCommit(outcome, pass);
        }
        return outcome;
    }

    // The rows a query gives, read by the sqlite3 program from the session file: one line a
    // row, values separated by "|".
    static QString sqlite(const QString& sql) {
        QProcess process;
        process.start(QStringLiteral("sqlite3"), {QStringLiteral("-separator"), QStringLiteral("|"),
                                                  tally::OpenSession.SessionDatabase.name(), sql});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            ADD_FAILURE() << "sqlite3 failed: " << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    static QString programLog() {
        return readTextFile(tally::GetLogFileLocation() + "/TMProLog.log");
    }

    tally::ReadPassState pass;
    RecordingResultViews views;
    FakeTablesLists lists;
    RecordingSounds sounds;
    const tally::ReceivedResultViews::ScopedInstall viewsInstalled{views};
    const tally::TablesListViews::ScopedInstall listsInstalled{lists};
    const tally::SoundPlayer::ScopedInstall soundsInstalled{sounds};
};

} // namespace tmtest
