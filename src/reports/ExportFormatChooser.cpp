/*
 * Holds the table of formats a report can be exported to, and asks the user to pick one of them in
 * a modal dialog. The dialog fills its list from that table in order, so a list row doubles as an
 * index into the table. Fallback hands out the same dialog chooser on each call.
 */
#include "reports/ExportFormatChooser.h"
#include "platform/PromptService.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace tally {

namespace {

class DialogFormatChooser final : public ExportFormatChooser {
public:
    std::optional<ExportFormat> choose() override {
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("frmExportFormat"));
        dialog.setWindowTitle(QStringLiteral("Export format"));
        // The widgets are children of the stack dialog, which deletes them when choose() returns.
        auto* list = new QListWidget(&dialog);
        list->setObjectName(QStringLiteral("lstFormats"));
        for (const ExportFormatInfo& info : ExportFormats())
            list->addItem(info.description);
        list->setCurrentRow(0);
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        // A double click on a format counts as selecting it and pressing OK.
        QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(list);
        layout->addWidget(buttons);
        // currentRow() is -1 when no row is current, which as a size_t index would lie far outside
        // the table.
        if (RunModal(dialog) != QDialog::Accepted || list->currentRow() < 0)
            return std::nullopt;
        return ExportFormats()[size_t(list->currentRow())].format;
    }
};

} // namespace

const std::vector<ExportFormatInfo>& ExportFormats() {
    // The first entry is the row preselected in the dialog. Built on the first call and kept, so
    // references into it stay valid.
    static const std::vector<ExportFormatInfo> formats = {
        {ExportFormat::Pdf, QStringLiteral("Adobe Reader document (*.pdf)"), QStringLiteral("pdf")},
        {ExportFormat::Odt, QStringLiteral("OpenDocument text (*.odt)"), QStringLiteral("odt")},
        {ExportFormat::Html, QStringLiteral("Webpagina (*.html)"), QStringLiteral("html")},
        {ExportFormat::Xlsx, QStringLiteral("Excel workbook (*.xlsx)"), QStringLiteral("xlsx")},
        {ExportFormat::Text, QStringLiteral("Plain text (*.txt)"), QStringLiteral("txt")},
        {ExportFormat::Csv, QStringLiteral("Comma-separated values (*.csv)"),
         QStringLiteral("csv")},
    };
    return formats;
}

ExportFormatChooser& ExportFormatChooser::fallback() {
    static DialogFormatChooser chooser;
    return chooser;
}

} // namespace tally
