#include "admin/AdminForms.h"

#include "common/Log.h"
#include "common/Texts.h"

#include <QWidget>

namespace tally {

void TagCaption(QWidget* control, int textId) {
    control->setProperty(kTagProperty, QStringLiteral("\"Loc=%1\"").arg(textId));
}

QString ReportDatabaseError(const QString& where, long number, const QString& description) {
    WriteErrorLog(ErrorLogText(where, number, description));
    return GetText(1044) + u' ' + QString::number(number) + QStringLiteral(" (") + description +
           QStringLiteral(")\r\n");
}

} // namespace tally
