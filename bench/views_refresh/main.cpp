// Refreshes the received-results list and the results matrix after one more result is stored
// and shown as the intake shows it, on a session of 5,000 results, and prints that time against
// a full rebuild of both in the same run. Target ratio at most 0.2.
#include "common/SessionSettingsSource.h"
#include "database/SavedQueries.h"
#include "database/SessionDatabaseSettings.h"
#include "database/SessionHandle.h"
#include "database/SessionSchema.h"
#include "fixtures/SessionBuilder.h"
#include "review/ResultDisplays.h"
#include "session/ReceivedResults.h"
#include "session/SectionTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tally;

namespace {

constexpr int kResults = 5000;
constexpr int kTables = 25;
constexpr double kTarget = 0.2;

// The steady clock is not moved by changes of the system time, and the fractional milliseconds
// keep short work from rounding to 0.
double millisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is built, so this has to come first. It
    // replaces a value already in the environment, unlike BenchHome.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // One iteration is fixed below, so the session is built once and one set of figures is
    // printed.
    benchmark::RegisterBenchmark(
        "views_refresh",
        [](benchmark::State& state) {
            for (auto _ : state) {
                // The library's timer stands still during the set-up. The printed ratio does not
                // depend on it, as both of its times come from millisecondsOf.
                state.PauseTiming();
                // Declared first, so it is destroyed last, after the widgets and the settings that
                // work on the session file inside it.
                QTemporaryDir folder;
                tmtest::SessionBuilder builder;
                builder.mitchell(kTables, 2);
                const auto movement = tmtest::MitchellMovement(kTables, 2);
                for (int i = 0; i < kResults; ++i) {
                    // The row moves on with each result while the board alternates between the
                    // round's two: i = 0 takes the low board of the first row, i = 1 the board
                    // after the low one of the second row.
                    const tmtest::RoundRow& row = movement[size_t(i) % movement.size()];
                    builder.result({1, row.table, row.round, row.lowBoard + i % 2, row.nsPair,
                                    row.ewPair, "N", "4 S", "="});
                }
                // OpenSession is shared state that the calls below work on without being handed a
                // database, so the session is opened and upgraded before the section table is
                // loaded.
                OpenSession.SessionDatabase =
                    db::Database::open(builder.build(folder.path() + "/session.tsd"));
                UpgradeSessionDatabase();
                SessionDatabaseSettings settingsView;
                const SessionSettingsSource::ScopedInstall settingsInstalled(settingsView);
                OpenSession.SessionOpen = true;
                LoadSectionTable();
                CreateScoreUploadQueries();

                // Owns the widgets, which have no parent to delete them. It is declared before the
                // displays object, so that object is gone before its widgets are.
                std::vector<std::unique_ptr<QWidget>> widgets;
                // Returns the pointer with its own type, although the list keeps it as a plain
                // QWidget.
                auto own = [&](auto* widget) {
                    widgets.emplace_back(widget);
                    return widget;
                };
                QTreeWidget* list = own(new QTreeWidget);
                list->setColumnCount(21);
                ResultDisplayControls controls;
                controls.list.list = list;
                for (int k = 0; k < 4; ++k) {
                    controls.list.cboFilter[k] = own(new QComboBox);
                    controls.list.cboCompare[k] = own(new QComboBox);
                    controls.list.txtValue1[k] = own(new QLineEdit);
                    controls.list.txtValue2[k] = own(new QLineEdit);
                    controls.list.cboSort[k] = own(new QComboBox);
                    controls.list.cboAscDesc[k] = own(new QComboBox);
                }
                controls.list.chkFilterSuspiciousContractsOnly = own(new QCheckBox);
                controls.list.fraLabelSuspiciousContract = own(new QWidget);
                controls.matrix = own(new QTableWidget(2, 2));
                ResultDisplays displays(controls);
                // Both views are shown before anything is timed, so the work is measured on
                // visible widgets, even if drawn offscreen.
                list->show();
                controls.matrix->show();

                // The baseline also fills both views, so it has to run before the single result is
                // added: the refresh below then works on a full list and matrix.
                const double full = millisecondsOf([&] {
                    displays.fillReceivedDataList();
                    displays.initMatrixResult();
                    displays.matrixResultFillFromDB();
                });
                ReceivedResult result;
                result.Section = SectionId{1};
                result.Table = 1;
                result.Round = 1;
                result.Board = 1;
                result.Contract = "3 NT";
                result.Result = "+1";
                result.Direction = "S";
                state.ResumeTiming();
                const double incremental = millisecondsOf([&] {
                    // Storing comes first because its id is what the list row and the matrix entry
                    // are made with. The time of the store counts towards the refresh.
                    const int32_t id = StoreReceivedResult(result);
                    displays.addListRow(id, result);
                    displays.showInMatrix(id, result);
                    displays.refreshResultDisplays();
                });
                state.PauseTiming();
                // Dividing by a rebuild from the same run makes the figure depend less on the
                // machine's speed. With 100 ms for the rebuild, 15 ms gives 0.150 and meets the
                // target, while 25 ms gives 0.250 and does not.
                const double ratio = incremental / full;
                state.counters["full_ms"] = full;
                state.counters["refresh_ms"] = incremental;
                state.counters["ratio"] = ratio;
                std::printf("results:                 %d\n", kResults);
                std::printf("full rebuild:            %.1f ms (list and matrix)\n", full);
                std::printf("store, show and refresh: %.1f ms\n", incremental);
                std::printf("ratio:                   %.3f (target at most %.1f: %s)\n", ratio,
                            kTarget, ratio <= kTarget ? "met" : "NOT met");
                // The shared session outlives this scope, so it is closed by hand before the
                // folder with its file is removed.
                OpenSession.SessionDatabase.close();
                // The library stops the timer itself when the loop ends and expects it to be
                // running then.
                state.ResumeTiming();
            }
        })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The status is 0 whether or not the target is met; the verdict is in the printed ratio line.
    return 0;
}
