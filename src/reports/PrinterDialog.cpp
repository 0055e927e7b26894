#include "reports/PrinterDialog.h"

#include "reports/CurrentPrinter.h"

#include <QPrintDialog>
#include <QPrinter>

namespace tally {

namespace {

class SystemPrinterDialog final : public PrinterDialog {
public:
    std::optional<int> choose(QWidget* owner) override {
        QPrinter& printer = CurrentPrinter();
        QPrintDialog dialog(&printer, owner);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return printer.copyCount();
    }
};

} // namespace

PrinterDialog& PrinterDialog::fallback() {
    static SystemPrinterDialog dialog;
    return dialog;
}

} // namespace tally
