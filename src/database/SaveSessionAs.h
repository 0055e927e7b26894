#pragma once

// Copies of the open session database: the session file saved under another name, and its
// deals exported to a PBN or DUP file through the deal-file export library.

#include "database/DealExportLibrary.h"

#include <QString>
#include <cstdint>

namespace tally {

// The File menu's "Save as": copies the open session file to a file the user names while the
// program goes on with the file it has open. The copy is taken through the database (so that
// what other connections have written is in it) into a temporary file that then replaces the
// target in one step; the open session file itself is never a target.
void SaveSessionAs();

enum DealFileKind : int16_t { PbnDealFile = 0, DupDealFile = 1 };

// The File menu's "Export": has the deal-file export library write the session's deals to the
// file the user names; any other kind does nothing.
void ExportHandRecords(int16_t kind,
                       const DealFileExporterFactory& createExporter = CreateDealFileExporter);

// True when the path may be written: no such file, or the user agreed to overwrite it. The file
// stays until the writer replaces it with a whole new one. A file the program has open (the
// session) is refused (text 1132, false).
bool ConfirmOverwriteFile(const QString& path);

// True when the path names the file of the open session database, or one of the engine's files
// beside it (its write-ahead log, its index, its journal), under whatever name.
bool IsOpenSessionFile(const QString& path);

// Where an export's file dialog starts: the folder the user exported to last (`remembered`)
// while it exists, else the open session's own folder, where its exports likely belong; empty
// without either.
QString ExportStartFolder(const QString& remembered);

} // namespace tally
