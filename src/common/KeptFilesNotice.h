#pragma once

#include <QString>

namespace tally {

// What the program writes into its folders of its own and keeps nowhere else: the log files, the
// store of the uploads that the app server has not yet confirmed, the dead letters (the copies
// of the records given up), and the director calls with the pages they raised.
enum class KeptFiles { Logs, UploadStore, DeadLetters, DirectorCalls };

// Says, where it is seen, that the files of a kind cannot be written (a read-only folder, a full
// disk), and what that costs: once for as long as the writes fail, and again when they fail
// after one went through. In the main window's status bar, and on standard error when no window
// is shown (or the main window is not there yet), in the director's language; `where` is the
// folder or file, `reason` what failed, each shown as given.
void NoteKeptFilesFailing(KeptFiles kind, const QString& where, const QString& reason);
// A write of the kind was committed to its file but the disk did not confirm it (its sync
// failed): it counts as written and is never made again; only a power loss before a later write
// reaches the disk can lose it. Said as NoteKeptFilesFailing says its notice, and gone the same
// way.
void NoteKeptFilesUnconfirmed(KeptFiles kind, const QString& where, const QString& reason);
// A write of the kind went through: a notice of it still in the status bar goes.
void NoteKeptFilesWritten(KeptFiles kind);

} // namespace tally
