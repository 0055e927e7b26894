#pragma once

#include <QString>
#include <cstdint>

namespace tally {

// The pieces that the provisioning's report lines share. Every line ends with ReportLineEnd.
inline const QString ReportLineEnd = QStringLiteral("\r\n");

// "<letters> - table <n>"
QString ReportTablePart(const QString& letters, int16_t table);
// "failed (Error: <code>)"
QString ReportFailedWithCode(int code);

} // namespace tally
