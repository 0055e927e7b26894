/*
 * Lets the user pick a printer or a PDF file with a number of copies, and stores the accepted
 * choice as the current printer. choose() fills frmPrinterChoice from CurrentPrinter(), runs it
 * modally and copies choice() back on acceptance. Inside the dialog the combo box, the copies box
 * and m_outputFile hold the state. showChoice() derives the file label and the enabled buttons
 * from the combo box and m_outputFile, so it has to run after either changes.
 */
#include "reports/PrinterDialog.h"
#include "platform/PromptService.h"

#include "common/Texts.h"
#include "platform/PdfFileOffer.h"
#include "platform/PrintSystem.h"
#include "platform/PrintTarget.h"
#include "reports/CurrentPrinter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace tally {

namespace {

// Texts of the dialog beside the common ones: "Printer:", "File:", "Copies:", "PDF file".
constexpr int kPrinterText = 1708;
constexpr int kFileText = 1709;
constexpr int kCopiesText = 1710;
constexpr int kPdfChoiceText = 1711;
constexpr int kPrintText = 19;
constexpr int kOkText = 5;
constexpr int kCancelText = 6;

QLabel* namedLabel(const char* name, int textId, QWidget* parent) {
    auto* label = new QLabel(GetText(textId), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

class ProgramPrinterDialog final : public PrinterDialog {
public:
    std::optional<int> choose(QWidget* owner) override {
        // Held by reference, so the assignment after the dialog changes the shared current printer
        // itself; a cancelled dialog returns before it and leaves that as it was.
        PrintDestination& printer = CurrentPrinter();
        frmPrinterChoice dialog(printer, owner);
        if (RunModal(dialog) != QDialog::Accepted)
            return std::nullopt;
        printer = dialog.choice();
        return printer.copies;
    }
};

} // namespace

PrinterDialog& PrinterDialog::fallback() {
    static ProgramPrinterDialog dialog;
    return dialog;
}

frmPrinterChoice::frmPrinterChoice(const PrintDestination& printer, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmPrinterChoice"));
    // An ampersand marks a shortcut key in button text but would show in a window title, so it is
    // taken out.
    setWindowTitle(GetText(kPrintText).remove(QLatin1Char('&')));
    cboPrinter = new QComboBox(this);
    cboPrinter->setObjectName(QStringLiteral("cboPrinter"));
    cboPrinter->addItems(PrintSystem::current().printerNames(QStringLiteral("Printer choice")));
    // Has to stay the last entry, because pdfChosen() knows it by position: with two printers it
    // is index 2 of 3 entries. With no printers it is index 0 and so chosen from the start.
    cboPrinter->addItem(GetText(kPdfChoiceText));
    lblOutputFile = new QLabel(this);
    lblOutputFile->setObjectName(QStringLiteral("lblOutputFile"));
    cmdOutputFile = new QPushButton(QStringLiteral("..."), this);
    cmdOutputFile->setObjectName(QStringLiteral("cmdOutputFile"));
    // Focus stays on it after the file dialog: were it a default button there, Return would
    // open the file dialog again instead of taking the choice.
    cmdOutputFile->setAutoDefault(false);
    spnCopies = new QSpinBox(this);
    spnCopies->setObjectName(QStringLiteral("spnCopies"));
    spnCopies->setRange(1, 999);
    cmdOK = new QPushButton(GetText(kOkText), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(GetText(kCancelText), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* file = new QHBoxLayout;
    file->addWidget(lblOutputFile, 1);
    file->addWidget(cmdOutputFile);
    auto* form = new QFormLayout;
    form->addRow(namedLabel("lblPrinter", kPrinterText, this), cboPrinter);
    form->addRow(namedLabel("lblFile", kFileText, this), file);
    form->addRow(namedLabel("lblCopies", kCopiesText, this), spnCopies);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    if (printer.isPdfFile()) {
        cboPrinter->setCurrentIndex(cboPrinter->count() - 1);
        m_outputFile = printer.name;
    } else {
        // findText gives -1 for a printer that is not listed; max turns that into 0, the first
        // entry, which is the PDF choice when there are no printers.
        cboPrinter->setCurrentIndex(std::max(0, cboPrinter->findText(printer.name)));
    }
    spnCopies->setValue(std::max(1, printer.copies));
    // Called directly because the signals are connected further down, so the index set above has
    // not updated the label and buttons.
    showChoice();

    connect(cboPrinter, &QComboBox::currentIndexChanged, this, [this] { showChoice(); });
    connect(cmdOutputFile, &QPushButton::clicked, this, [this] { cmdOutputFile_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool frmPrinterChoice::pdfChosen() const {
    return cboPrinter->currentIndex() == cboPrinter->count() - 1;
}

void frmPrinterChoice::showChoice() {
    const bool pdf = pdfChosen();
    // m_outputFile is kept while a printer is chosen, so going back to the PDF entry shows the
    // file again.
    lblOutputFile->setText(pdf ? m_outputFile : QString());
    cmdOutputFile->setEnabled(pdf);
    cmdOK->setEnabled(!pdf || !m_outputFile.isEmpty());
}

void frmPrinterChoice::cmdOutputFile_Click() {
    const QString chosen = AskForPdfFile(m_outputFile);
    if (chosen.isEmpty())
        return;
    m_outputFile = chosen;
    showChoice();
}

void frmPrinterChoice::cmdOK_Click() {
    // This method is public and can be called without the button, so the disabled state is checked
    // here too.
    if (!cmdOK->isEnabled())
        return;
    accept();
}

PrintDestination frmPrinterChoice::choice() const {
    if (pdfChosen())
        return PrintDestination::pdfFile(m_outputFile, spnCopies->value());
    return PrintDestination::printer(cboPrinter->currentText(), spnCopies->value());
}

} // namespace tally
