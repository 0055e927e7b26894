#pragma once

#include <QString>
#include <optional>

namespace tally {

class TmError;

// Appends one line to a log file of the log folder. The name begins with a backslash
// ("\ErrLog.log"). Never raises: a line that cannot be written is dropped, and the first of
// such failures is said where it is seen (KeptFilesNotice.h).
void WriteLogLine(const QString& fileName, const QString& text);
void WriteProgramLog(const QString& text); // "\TMProLog.log"
void WriteAppLog(const QString& text);     // "\AppLog.log"
void WriteErrorLog(const QString& text);   // "\ErrLog.log"

// The error-log line of a procedure that traps its own failure:
// "<where>; ETID=<step>; LR_ETID=<inner>; ErrNr=<n>; ErrDesc=<text>", the step parts only
// where given.
QString ErrorLogText(const QString& where, long number, const QString& description,
                     std::optional<int> step = std::nullopt,
                     std::optional<int> innerStep = std::nullopt);
QString ErrorLogText(const QString& where, const TmError& error,
                     std::optional<int> step = std::nullopt,
                     std::optional<int> innerStep = std::nullopt);

// The one error box. Returns when the user chose to continue; ends the program on No.
void ShowErrorMessage(long number, const QString& description, const QString& form,
                      const QString& source);
void ShowErrorMessage(const TmError& error, const QString& form);

// The text of one log line as it is written (without the line end); exposed for the writers
// that need the same form.
QString ComposeLogLine(const QString& fileName, const QString& text);

} // namespace tally
