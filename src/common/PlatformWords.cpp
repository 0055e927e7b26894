#include "common/PlatformWords.h"

#include "common/Texts.h"

#include <QCoreApplication>
#include <cstring>

namespace tally {

namespace {

// One text of the platform's and the table's words for it. The English table's words read as
// the platform's text, so that English is the same whichever answers.
struct Wording {
    const char* context;
    const char* source; // the platform's text
    const char* before; // what the platform puts in before the table's words (its placeholders)
    int id;
};

constexpr Wording kWordings[] = {
    {"PdfFileOffer", "PDF file", "", 1711},
    {"PdfFileOffer", "Print to a PDF file", "", 1714},
    {"PdfFileOffer", "No printer is installed. Print to a PDF file instead?", "", 1715},
    // The file's name on a line of its own, then the question the program asks of every file it
    // would replace.
    {"PdfFileOffer", "%1\rFile already exists. Overwrite existing file?", "%1\r", 1131},
    {"Paths", "A folder of the program's is not used (%1). %2", "", 1730},
    {"Paths",
     "The logs are not written, and the uploads to the app server, the records given up and the "
     "director calls are kept in memory only, lost when the program ends.",
     "", 1731},
    {"Paths",
     "Nothing keeps a second copy of the program out, the serial ports are not locked against "
     "other copies, and the concurrent instance does not share the pager.",
     "", 1732},
    {"Paths",
     "The terminal profiles, the pager list and the live-ranking page are kept in a folder of "
     "this run's own, lost when the program ends.",
     "", 1735},
    {"Paths", "No setting is saved: what is changed is lost when the program ends.", "", 1733},
    {"SettingsStore",
     "The settings file %1 is not used: %2. The settings start from their defaults, and what is "
     "changed is not saved.",
     "", 1734},
    {"SettingsStore",
     "The settings file %1 is saved, but the disk did not confirm it: %2. What was saved is used "
     "now, and may be lost if the computer stops before the disk keeps it.",
     "", 1736},
};

} // namespace

PlatformWords::PlatformWords() {
    QCoreApplication::installTranslator(this);
}

PlatformWords::~PlatformWords() {
    QCoreApplication::removeTranslator(this);
}

QString PlatformWords::translate(const char* context, const char* sourceText,
                                 const char* /*disambiguation*/, int /*n*/) const {
    if (!context || !sourceText)
        return {};
    for (const Wording& wording : kWordings)
        if (std::strcmp(context, wording.context) == 0 &&
            std::strcmp(sourceText, wording.source) == 0)
            return QString::fromUtf8(wording.before) + GetText(wording.id);
    return {};
}

} // namespace tally
