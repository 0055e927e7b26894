#pragma once

#include "common/Settings.h"
#include "support/TestHarness.h"

#include <QStringList>

namespace tmtest {

// The texts of a log file's lines ("/TMProLog.log"), without their date and time.
inline QStringList logLines(const QString& file) {
    QStringList lines;
    for (const QString& line : readTextFile(tally::GetLogFileLocation() + file)
                                   .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines << line.mid(line.indexOf(QStringLiteral("    ")) + 4);
    return lines;
}

} // namespace tmtest
