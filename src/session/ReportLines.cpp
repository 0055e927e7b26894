#include "session/ReportLines.h"

#include "common/Texts.h"

namespace tally {

QString ReportTablePart(const QString& letters, int16_t table) {
    return letters + QStringLiteral(" - ") + GetText(418) + QLatin1Char(' ') +
           QString::number(table);
}

QString ReportFailedWithCode(int code) {
    return GetText(663) + QStringLiteral(" (") + GetText(1044) + QLatin1Char(' ') +
           QString::number(code) + QLatin1Char(')');
}

} // namespace tally
