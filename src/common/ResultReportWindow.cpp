#include "common/ResultReportWindow.h"

#include "common/DialogHelpers.h"
#include "common/Texts.h"
#include "common/WindowPlacement.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace tally {

frmResultReport::frmResultReport(QWidget* owner)
    : QDialog(owner), m_text(new QPlainTextEdit(this)), m_close(new QPushButton(this)),
      m_print(new QPushButton(this)) {
    setObjectName(QStringLiteral("frmResultReport"));
    m_text->setObjectName(QStringLiteral("txtResult"));
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_print->setObjectName(QStringLiteral("cmdPrint"));
    m_text->setReadOnly(true);
    m_text->setFont(QFont(QStringLiteral("Courier New"), 10));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);

    // Designed layout, in pixels: 600 x 400 with the buttons along the bottom.
    resize(600, 400);
    m_text->setGeometry(8, 8, 584, 344);
    m_print->setGeometry(8, 364, 90, 28);
    m_close->setGeometry(502, 364, 90, 28);
    m_text->setProperty(kTagProperty, QStringLiteral("4"));
    m_close->setProperty(kTagProperty, QStringLiteral("3"));
    m_print->setProperty(kTagProperty, QStringLiteral("1"));

    setWindowTitle(GetText(1438));
    m_close->setText(GetText(3));
    m_print->setText(GetText(19));
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_print, &QPushButton::clicked, this, &frmResultReport::print);
    InitResizableForm(this);
    m_layoutStored = true;
}

void frmResultReport::setReportText(const QString& text) {
    m_text->setPlainText(text);
}

QString frmResultReport::reportText() const {
    return m_text->toPlainText();
}

void frmResultReport::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (m_layoutStored)
        ResizeControls(this, FormHeightTwips(this), FormWidthTwips(this));
}

void frmResultReport::done(int result) {
    SaveFormSize(this, FormWidthTwips(this), FormHeightTwips(this));
    QDialog::done(result);
}

void frmResultReport::print() {
    PrintTextToPrinter(reportText(), QStringLiteral("Courier New"), 10, false, false, true, false);
}

void ShowResultReport(const QString& text, QWidget* owner) {
    frmResultReport report(owner);
    report.setReportText(text);
    report.exec();
}

} // namespace tally
