/*
 * Settles where a document goes when it needs either an installed printer or a PDF file. The
 * default printer wins without a question; the user is asked only when its name comes back empty.
 * Every way of declining, at the question, in the dialog or at the overwrite prompt, ends as an
 * empty path or nullopt, so callers test one thing.
 */
#include "platform/PdfFileOffer.h"

#include "platform/FileDialogs.h"
#include "platform/PrintSystem.h"
#include "platform/PromptService.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tally {

namespace {

// The words of the offer in the director's language, where a layer above gives them.
QString words(const char* english) {
    return QCoreApplication::translate("PdfFileOffer", english);
}

} // namespace

QString AskForPdfFile(const QString& startFile) {
    FileRequest request;
    request.caption = words("Print to a PDF file");
    request.filter = words("PDF file") + QStringLiteral("|*.pdf");
    request.mustExist = false;
    if (!startFile.isEmpty()) {
        // A bare name such as "a.pdf" resolves against the current directory here.
        request.folder = QFileInfo(startFile).absolutePath();
        request.fileName = QFileInfo(startFile).fileName();
    }
    const QString typed = PromptService::current().saveFile(request);
    if (typed.isEmpty())
        return {};
    // "report" becomes "report.pdf", which the dialog never checked, so the overwrite question may
    // follow; "report.pdf" comes back unchanged and skips it.
    const QString path = WithDefaultExtension(typed, QStringLiteral("pdf"));
    // The dialog asked about the name as typed; the file written is another one.
    if (path != typed && QFileInfo::exists(path) &&
        MsgBox(words("%1\rFile already exists. Overwrite existing file?").arg(path),
               PromptButtons::YesNo, PromptIcon::Exclamation, {}, 2) != PromptResult::Yes)
        return {};
    return path;
}

std::optional<PrintDestination> DefaultPrinterOrPdfFile() {
    const QString installed = PrintSystem::current().defaultPrinterName(QStringLiteral("Printing"));
    if (!installed.isEmpty())
        return PrintDestination::printer(installed);
    if (MsgBox(words("No printer is installed. Print to a PDF file instead?"),
               PromptButtons::YesNo, PromptIcon::Question) != PromptResult::Yes)
        return std::nullopt;
    const QString path = AskForPdfFile({});
    if (path.isEmpty())
        return std::nullopt;
    return PrintDestination::pdfFile(path);
}

} // namespace tally
