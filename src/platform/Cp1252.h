#pragma once

#include <QByteArray>
#include <QString>

namespace tally {

// Windows-1252 ("ANSI") text, as the scoring program's files and the terminals use it.
QString FromCp1252(const QByteArray& bytes);
QString FromCp1252(const char* data, qsizetype size);
// Characters the code page cannot hold become '?', the code page's substitute.
QByteArray ToCp1252(const QString& text);
// True when every character of the text has a place in the code page, so that it reads back
// from a file as written.
bool FitsCp1252(const QString& text);

} // namespace tally
