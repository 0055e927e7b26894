#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

namespace tally {

struct HandRecordContent;

// The hand-record report in the formats that are not drawn page by page. Every outside text
// is escaped where the format needs it.
QString HandRecordsHtml(const HandRecordContent& content);
QString HandRecordsText(const HandRecordContent& content);
QString HandRecordsCsv(const HandRecordContent& content);
// An OpenDocument text made from the HTML.
QByteArray HandRecordsOdt(const HandRecordContent& content);
// An Excel workbook: one sheet, a header row and one row per board.
QByteArray HandRecordsXlsx(const HandRecordContent& content);

// Writes a file through a temporary file that is renamed into place only when `write` has
// finished: a failure leaves no file, and an older file stays as it was. A missing folder
// raises the path-not-found error (76), any other failure the path/file access error (75);
// both name the path.
void WriteFileAtomically(const QString& path, const std::function<void(QIODevice&)>& write);

} // namespace tally
