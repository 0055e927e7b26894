#pragma once

#include <QRectF>

class QPainter;

namespace tally {

struct HandRecordContent;
struct ReportPage;

// Draws one page of a hand-record report into `area` (device coordinates): the report title,
// the title and the sections on the page, the boards in the layout's rows and columns, and the
// page number. The same drawing serves PDF, the printer and the preview.
void PaintHandRecordPage(QPainter& painter, const QRectF& area, const HandRecordContent& content,
                         const ReportPage& page);

} // namespace tally
