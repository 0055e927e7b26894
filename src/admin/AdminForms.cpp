/*
 * Turns a database error into one report line ending in CR LF, and logs the same details before
 * building it.
 */
#include "admin/AdminForms.h"

#include "common/Log.h"
#include "common/Texts.h"

namespace tally {

QString ReportDatabaseError(const QString& where, long number, const QString& description) {
    WriteErrorLog(ErrorLogText(where, number, description));
    return GetText(1044) + u' ' + QString::number(number) + QStringLiteral(" (") + description +
           QStringLiteral(")\r\n");
}

} // namespace tally
