#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tally {

// The program's command line read as its switches. The bracketed values of "/f:[...]" (the
// session database) and "/h:[...]" (section numbers separated by ",") are taken first, each up
// to the last "]" of its argument, so a path may hold blanks, brackets and anything that looks
// like a switch; what is left is split into words at blanks, and a switch is a whole word: "/s",
// "/r", "/m", "/pi", "/pa", "/applogmodeon", and "/t" with at most one character. Letter case
// counts.
struct CommandLine {
    std::optional<QString> sessionPath;        // "/f:[path]"
    std::optional<QString> handRecordSections; // "/h:[1,2]"
    bool loadServer = false;                   // "/s"
    bool readResults = false;                  // "/r"
    bool minimised = false;                    // "/m"
    bool startPartner = false;                 // "/pi"
    bool partner = false;                      // "/pa"
    bool appLogMode = false;                   // "/applogmodeon"
    // "/t" and a digit 1 to 5; "/t" followed by nothing or by anything else selects 5.
    std::optional<int> resultTab;
    // What could not be read: a bracketed value without its "]" (the rest of the line is taken
    // as part of it and ignored), "/f" or "/h" without their brackets. Nothing of them counts.
    QStringList malformed;

    static CommandLine parse(const QStringList& arguments);
    bool empty() const { return m_empty; }

private:
    bool m_empty = true;
};

} // namespace tally
