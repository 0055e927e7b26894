/*
 * Puts link services behind windows: the table count goes into the wait window's label through a
 * callback, while the texts of the reset and the listing go to the report window once the service
 * has returned.
 */
#include "admin/ServerServiceWindows.h"

#include "common/DialogHelpers.h"
#include "common/ResultReportWindow.h"
#include "common/Texts.h"
#include "common/WaitWindow.h"

#include <QLabel>

namespace tally {

ServerTableList GetServerTablesCounted() {
    QLabel* label = PreparingLabel();
    if (!label)
        return GetServerTables(false);
    // Kept from before the first count, so "entries...2" becomes "entries...3" and not
    // "entries...23".
    const QString caption = label->text();
    return GetServerTables(false, [label, caption](int found) {
        SetLabelCaption(label, caption + QString::number(found));
    });
}

ServerReset ResetServerInWindows(QWidget* owner) {
    const ServerReset reset = ResetServerWithConfirmation();
    if (!reset.report.isEmpty())
        ShowResultReport(reset.report, owner);
    return reset;
}

HandRecordListing ShowHandRecordsInServer(QWidget* owner) {
    HandRecordListing listing;
    {
        const WaitWindowScope waiting(GetText(1501));
        listing = HandRecordsInServer();
    }
    ShowResultReport(listing.text, owner);
    return listing;
}

} // namespace tally
