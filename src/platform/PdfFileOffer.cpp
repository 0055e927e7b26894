#include "platform/PdfFileOffer.h"

#include "platform/FileDialogs.h"
#include "platform/PrintSystem.h"
#include "platform/PromptService.h"

#include <QFileInfo>

namespace tally {

QString AskForPdfFile(const QString& startFile) {
    FileRequest request;
    request.caption = QStringLiteral("Print to a PDF file");
    request.filter = QStringLiteral("PDF file|*.pdf");
    request.mustExist = false;
    if (!startFile.isEmpty()) {
        request.folder = QFileInfo(startFile).absolutePath();
        request.fileName = QFileInfo(startFile).fileName();
    }
    const QString typed = PromptService::current().saveFile(request);
    if (typed.isEmpty())
        return {};
    const QString path = WithDefaultExtension(typed, QStringLiteral("pdf"));
    // The dialog asked about the name as typed; the file written is another one.
    if (path != typed && QFileInfo::exists(path) &&
        MsgBox(path + QStringLiteral(" already exists.\rDo you want to replace it?"),
               PromptButtons::YesNo, PromptIcon::Exclamation, {}, 2) != PromptResult::Yes)
        return {};
    return path;
}

std::optional<PrintDestination> DefaultPrinterOrPdfFile() {
    const QString installed = PrintSystem::current().defaultPrinterName(QStringLiteral("Printing"));
    if (!installed.isEmpty())
        return PrintDestination::printer(installed);
    if (MsgBox(QStringLiteral("No printer is installed. Print to a PDF file instead?"),
               PromptButtons::YesNo, PromptIcon::Question) != PromptResult::Yes)
        return std::nullopt;
    const QString path = AskForPdfFile({});
    if (path.isEmpty())
        return std::nullopt;
    return PrintDestination::pdfFile(path);
}

} // namespace tally
