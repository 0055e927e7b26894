#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace tally
