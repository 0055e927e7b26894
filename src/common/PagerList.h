#pragma once

#include <QString>
#include <QStringList>

namespace tally {

// Gives the letter of a section number (1 to 78); the section table implements it.
class SectionLetterSource {
public:
    virtual ~SectionLetterSource() = default;
    virtual QString letterOf(int sectionNumber) const = 0;
};

// The pager numbers of "MyPagers.csv" in the profile folder that serve the section, in file
// order. Any failure writes one error-log line and gives an empty list.
QStringList GetPagersForSection(int sectionNumber, const SectionLetterSource& sections);

} // namespace tally
