/*
 * Builds report fragments from the texts table, so the words follow that table while numbers and
 * punctuation are fixed here. No fragment adds the line end; the caller does.
 */
#include "session/ReportLines.h"

#include "common/Texts.h"

namespace tally {

QString WordAndNumber(int textId, const QString& number) {
    return GetText(textId) + QLatin1Char(' ') + number;
}

QString ReportTablePart(const QString& letters, int16_t table) {
    return letters + QStringLiteral(" - ") + WordAndNumber(418, QString::number(table));
}

QString ReportFailedWithCode(int code) {
    return GetText(663) + QStringLiteral(" (") + GetText(1044) + QLatin1Char(' ') +
           QString::number(code) + QLatin1Char(')');
}

} // namespace tally
