#pragma once

#include "platform/Installable.h"

#include <QDialog>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

namespace tally {

struct PrintDestination;

// The printer dialog before printing: it sets up the current printer and gives the number of
// copies; tests install a scripted one.
class PrinterDialog : public Installable<PrinterDialog> {
public:
    virtual ~PrinterDialog() = default;
    // nullopt when the user cancelled.
    virtual std::optional<int> choose(QWidget* owner) = 0;

    // Used while none is installed: the program's printer dialog on the current printer.
    static PrinterDialog& fallback();
};

// Chooses an installed printer, or a PDF file, and the number of copies. The PDF file is named
// through the program's file dialog: the system's print dialog lists a folder by opening its
// files (its output file's browse and the completer of its name box), which drops the locks the
// program holds on the open session beside them.
class frmPrinterChoice final : public QDialog {
public:
    // Shows the current choice: its printer, or its PDF file, and its copies. The printers are
    // those the print system lists (PrintSystem); while it gives no list, only a PDF file is
    // offered.
    explicit frmPrinterChoice(const PrintDestination& printer, QWidget* parent = nullptr);

    // Asks for the PDF file to print to (the choice at the end of the printer list).
    void cmdOutputFile_Click();
    // Sets the printer up as chosen and closes the dialog; nothing while no PDF file is named.
    void cmdOK_Click();

    // The choice: a printer, or a PDF file, with its copies.
    PrintDestination choice() const;

private:
    bool pdfChosen() const;
    void showChoice();

    QComboBox* cboPrinter;
    QLabel* lblOutputFile;
    QPushButton* cmdOutputFile;
    QSpinBox* spnCopies;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QString m_outputFile;
};

} // namespace tally
