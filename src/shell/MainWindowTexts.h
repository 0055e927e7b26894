#pragma once

#include <QString>

namespace tally {

class frmMain;

// The main window's caption: the program's title, " - " and the session (or "No session
// active").
QString MainWindowCaption(const QString& session);

// Gives every menu item, list header, tab, button, label, combo entry and status panel of the
// main window its text in the current language, and re-labels the cells that hold a fixed word
// by the text id they keep: the connection state, the reading status, the tables list's "not
// assigned" and "yes". The caption is set only while no session is open.
void LocalizeMainForm(frmMain& window);

} // namespace tally
