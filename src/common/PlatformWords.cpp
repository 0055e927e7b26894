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
