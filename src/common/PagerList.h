#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace tally {

// Gives the letter of a section number (1 to 78); the section table implements it.
class SectionLetterSource {
public:
    virtual ~SectionLetterSource() = default;
    virtual QString letterOf(int sectionNumber) const = 0;
};

// The pager list "MyPagers.csv" in the profile folder: a header line, then one line per pager
// with two quoted fields, the pager number and the sections it serves ("-1" none, "999" all,
// else section letters joined by commas); a quote inside a field is written twice. Windows-1252,
// every line ended by CR LF.

// One pager as the pager list dialog shows it: the codes "-1" and "999" as the words of texts
// 2505 "Not active" and 2504 "All sections" in the current language.
struct PagerEntry {
    QString pagerNumber;
    QString sections;
    bool operator==(const PagerEntry&) const = default;
};

// The pagers of the file in file order. A missing file gives none; a read error part-way
// keeps the pagers read before it. A line that does not hold the two fields is skipped, and
// said in `skipped` (its number, the file and what it holds) when that is given; nothing of it
// is logged.
std::vector<PagerEntry> ReadPagerList(QStringList* skipped = nullptr);
// Replaces the file with the header and the entries, the words written back as their codes.
// Raises the error when the file cannot be written; the old file is then left as it was.
void WritePagerList(const std::vector<PagerEntry>& entries);

// Whether `number` can go into the transmitter's frame: 1 to 7 digits.
bool IsPagerNumber(const QString& number);

// The pager numbers of the file that serve the section, in file order. Any failure writes one
// error-log line and gives an empty list; a line skipped (see ReadPagerList) writes one each. A
// pager number that is not 1 to 7 digits (a file edited by hand) could break the transmitter's
// frame: it is skipped with one error-log line.
QStringList GetPagersForSection(int sectionNumber, const SectionLetterSource& sections);

} // namespace tally
