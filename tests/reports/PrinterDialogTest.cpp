// The printer dialog of the program: an installed printer or a PDF file, the file named through
// the program's own file dialog. No part of it lists a folder by itself.

#include "reports/PrinterDialog.h"

#include "common/Texts.h"
#include "platform/PrintTarget.h"
#include "platform/PromptService.h"
#include "support/TestHarness.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace tally;

namespace {

template <typename T> T* control(const QWidget& dialog, const char* name) {
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(PrinterDialog, ListsNoFolderOfItsOwn) {
    PrintDestination printer;
    frmPrinterChoice dialog(printer);
    dialog.resize(1366, 768);
    dialog.show();
    // Qt's print dialog has a file-system model behind its file name's completer and its own
    // file dialog behind its browse: each types the files of the folder it lists by opening them.
    EXPECT_TRUE(dialog.findChildren<QFileSystemModel*>().isEmpty());
    EXPECT_TRUE(dialog.findChildren<QCompleter*>().isEmpty());
    EXPECT_TRUE(dialog.findChildren<QFileDialog*>().isEmpty());
}

TEST(PrinterDialog, APdfFileIsNamedThroughTheProgramsFileDialog) {
    const QString folder = tmtest::tempRoot();
    PrintDestination printer;
    frmPrinterChoice dialog(printer);
    dialog.show();
    auto* printers = control<QComboBox>(dialog, "cboPrinter");
    auto* ok = control<QPushButton>(dialog, "cmdOK");
    auto* file = control<QLabel>(dialog, "lblOutputFile");
    printers->setCurrentIndex(printers->count() - 1);
    EXPECT_EQ(printers->currentText(), "PDF file");
    EXPECT_FALSE(ok->isEnabled()) << "no file named yet";
    ok->click();
    EXPECT_TRUE(dialog.isVisible());

    tmtest::prompts().answerSaveFile(folder + "/ranking");
    control<QPushButton>(dialog, "cmdOutputFile")->click();
    ASSERT_EQ(tmtest::prompts().fileRequests().size(), 1u);
    EXPECT_EQ(tmtest::prompts().fileRequests()[0].filter, "PDF file|*.pdf");
    EXPECT_EQ(file->text(), folder + "/ranking.pdf");
    // A cancelled file dialog keeps the file named before, and starts at it.
    tmtest::prompts().answerSaveFile("");
    control<QPushButton>(dialog, "cmdOutputFile")->click();
    EXPECT_EQ(tmtest::prompts().fileRequests()[1].folder, folder);
    EXPECT_EQ(tmtest::prompts().fileRequests()[1].fileName, "ranking.pdf");
    EXPECT_EQ(file->text(), folder + "/ranking.pdf");

    control<QSpinBox>(dialog, "spnCopies")->setValue(2);
    ASSERT_TRUE(ok->isEnabled());
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    printer = dialog.choice();
    EXPECT_EQ(printer, PrintDestination::pdfFile(folder + "/ranking.pdf", 2));
    EXPECT_FALSE(QFile::exists(folder + "/ranking.pdf")) << "written only when printed";

    // Opened again on that printer, the dialog shows its file.
    frmPrinterChoice again(printer);
    EXPECT_EQ(control<QComboBox>(again, "cboPrinter")->currentText(), "PDF file");
    EXPECT_EQ(control<QLabel>(again, "lblOutputFile")->text(), folder + "/ranking.pdf");

    // An installed printer chosen after the file: the next report goes to the printer, and the
    // file is not replaced. (A name is added where no printer is installed.)
    auto* list = control<QComboBox>(again, "cboPrinter");
    if (list->count() == 1)
        list->insertItem(0, "Office");
    list->setCurrentIndex(0);
    EXPECT_EQ(again.choice(), PrintDestination::printer(list->itemText(0), 2));
}

// Return after a file was chosen takes the choice, as OK does, with the focus still on the
// button that opened the file dialog.
TEST(PrinterDialog, ReturnAfterChoosingAFileIsOk) {
    PrintDestination printer;
    frmPrinterChoice dialog(printer);
    dialog.show();
    auto* printers = control<QComboBox>(dialog, "cboPrinter");
    printers->setCurrentIndex(printers->count() - 1);
    auto* browse = control<QPushButton>(dialog, "cmdOutputFile");
    browse->setFocus();
    tmtest::prompts().answerSaveFile(tmtest::tempRoot() + "/ranking.pdf");
    browse->click();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(browse, &enter);
    EXPECT_EQ(tmtest::prompts().fileRequests().size(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.choice(), PrintDestination::pdfFile(tmtest::tempRoot() + "/ranking.pdf", 1));
}

// The dialog speaks the director's language, as the program's other windows do.
TEST(PrinterDialog, TakesItsTextsFromTheLanguageOfTheProgram) {
    const struct Case {
        Language language;
        QString title, printer, file, copies, pdf;
    } cases[] = {
        {English, "Print", "Printer:", "File:", "Copies:", "PDF file"},
        {Dutch, "Afdrukken", "Printer:", "Bestand:", "Aantal exemplaren:", "PDF-bestand"},
        {German, "Drucken", "Drucker:", "Datei:", "Kopien:", "PDF-Datei"},
        {Danish, "Udskriv", "Printer:", "Fil:", "Kopier:", "PDF-fil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.language));
        SetLanguage(c.language);
        PrintDestination printer;
        frmPrinterChoice dialog(printer);
        EXPECT_EQ(dialog.windowTitle(), c.title);
        EXPECT_EQ(control<QLabel>(dialog, "lblPrinter")->text(), c.printer);
        EXPECT_EQ(control<QLabel>(dialog, "lblFile")->text(), c.file);
        EXPECT_EQ(control<QLabel>(dialog, "lblCopies")->text(), c.copies);
        auto* printers = control<QComboBox>(dialog, "cboPrinter");
        EXPECT_EQ(printers->itemText(printers->count() - 1), c.pdf);
        EXPECT_EQ(control<QPushButton>(dialog, "cmdOK")->text(), GetText(5));
        EXPECT_EQ(control<QPushButton>(dialog, "cmdCancel")->text(), GetText(6));
    }
    SetLanguage(English);
}

} // namespace
