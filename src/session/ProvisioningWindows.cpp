#include "session/ProvisioningWindows.h"

#include "common/DialogHelpers.h"
#include "common/ResultReportWindow.h"
#include "common/Settings.h"
#include "common/WaitWindow.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "platform/WindowWait.h"

#include <QElapsedTimer>
#include <QLabel>

namespace tally {

namespace {

class WindowlessProvisioning final : public ProvisioningWindows {
public:
    QStringList selectedTableKeys() override { return ListedTableKeys(false); }
    void deselectTable(const QString&) override {}
    void selectAllTables() override {}
    void showOwnTables() override {}
    void refillTables(bool) override {}
    void refreshSessionViews() override {}
    void refreshPlayerNamesView() override {}

    void showWait(const QString& text) override {
        if (QLabel* label = PreparingLabel())
            SetLabelCaption(label, text);
        else
            ShowPreparing(text);
        // The windows take their events (painting the text among them) at most so often: a
        // loading shows a text for every table, and painting every window again for each one
        // costs more than loading the table.
        if (!m_sinceEvents.isValid() || m_sinceEvents.hasExpired(kEventsIntervalMs)) {
            WindowWait::yieldOnce(WaitKind::TableLoading);
            // Started after the events have run, so their own duration does not count towards the
            // interval. If they end at 0 ms, texts at 40 and 80 ms only change the caption, and
            // one at 120 ms runs events again.
            m_sinceEvents.start();
        }
    }
    void hideWait() override {
        HidePreparing();
        // The next loading's first text is painted at once.
        m_sinceEvents.invalidate();
    }
    void showReport(const QString& text) override { ShowResultReport(text, FindMainForm()); }
    void postReport(const QString& text) override { PostResultReport(text, FindMainForm()); }

private:
    static constexpr qint64 kEventsIntervalMs = 100;
    QElapsedTimer m_sinceEvents;
};

} // namespace

ProvisioningWindows& ProvisioningWindows::fallback() {
    static WindowlessProvisioning windowless;
    return windowless;
}

QStringList ListedTableKeys(bool allTables) {
    QString sql = QStringLiteral(R"(SELECT t."Section", t."Table" FROM "Tables" t
                                    JOIN "Section" s ON s."ID" = t."Section")");
    db::Params params;
    // Program mode 0 has no restriction to a computer, so both values of the flag then give the
    // same list.
    if (!allTables && GetProgramMode() != 0)
        sql += QStringLiteral(R"( JOIN "Clients" c ON c."ID" = t."ComputerID")") +
               ConditionClause(QStringLiteral("WHERE"),
                               AssignedTablesCondition(QStringLiteral(R"(c."ID")")), params);
    sql += QStringLiteral(R"( ORDER BY s."ID", t."Table")");
    QStringList keys;
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(sql, params);
    // Section 2, table 5 gives the key 2-5; the section's ID is used, not its letter.
    for (; !rows.eof(); rows.moveNext())
        keys.append(rows[0].toText() + QLatin1Char('-') + rows[1].toText());
    return keys;
}

WaitWindowShown::WaitWindowShown(const QString& text) {
    ProvisioningWindows::current().showWait(text);
}

WaitWindowShown::~WaitWindowShown() {
    // The windows are looked up again here, so those installed when the guard was made must still
    // be installed now.
    ProvisioningWindows::current().hideWait();
}

} // namespace tally
