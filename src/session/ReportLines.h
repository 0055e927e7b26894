#pragma once

#include <QString>
#include <cstdint>

namespace tally {

// The pieces that the provisioning's report lines share. Every line ends with ReportLineEnd.
inline const QString ReportLineEnd = QStringLiteral("\r\n");

// The texts table's word, then the number or name: "table 5", "Runde 2". Every language of the
// table puts them in this order.
QString WordAndNumber(int textId, const QString& number);
// "<letters> - table <n>"
QString ReportTablePart(const QString& letters, int16_t table);
// "failed (Error: <code>)"
QString ReportFailedWithCode(int code);

} // namespace tally
