#pragma once

#include <QString>

class QWidget;

namespace tally {

// What the administration's windows share when they are built.

// Gives the control its caption from the text id when its form is localized.
void TagCaption(QWidget* control, int textId);
// Names a control as the code and the tests find it; gives it back for chaining.
template <typename Control> Control* Named(Control* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// One line of an action's report for a database error that ended the action, also written to
// the error log under `where`.
QString ReportDatabaseError(const QString& where, long number, const QString& description);

} // namespace tally
