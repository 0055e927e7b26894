#include "common/ResultReportWindow.h"

#include "common/DialogHelpers.h"
#include "common/Texts.h"
#include "common/WindowPlacement.h"
#include "platform/LongStep.h"
#include "platform/PromptService.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace tally {

namespace {

constexpr int kAutoCloseMs = 60 * 1000;

// The report lines up its columns with spaces, so it needs a font whose characters all advance
// alike: Courier New where it is installed, else the first of the common fixed-pitch families
// the machine has. The style hint makes the font matcher keep to fixed-pitch faces when none of
// them is there, and the system's fixed font is the last resort when what came out is not.
QFont reportFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono"),
                      QStringLiteral("monospace")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(8.25);
    return font;
}

} // namespace

frmResultReport::frmResultReport(QWidget* owner)
    : QDialog(owner), m_text(new QPlainTextEdit(this)), m_close(new QPushButton(this)),
      m_print(new QPushButton(this)), m_autoClose(new QTimer(this)) {
    setObjectName(QStringLiteral("frmResultReport"));
    m_text->setObjectName(QStringLiteral("txtResult"));
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_print->setObjectName(QStringLiteral("cmdPrint"));
    m_text->setReadOnly(true);
    m_text->setFont(reportFont());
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

    m_autoClose->setObjectName(QStringLiteral("timAutoClose"));
    m_autoClose->setInterval(kAutoCloseMs);
    connect(m_autoClose, &QTimer::timeout, this, &frmResultReport::timAutoClose_Timer);
    m_autoClose->start();
}

void frmResultReport::timAutoClose_Timer() {
    // A tick queued before the window closed must not close it again.
    if (!m_autoClose->isActive())
        return;
    m_autoClose->stop();
    accept();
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
    m_autoClose->stop();
    SaveFormSize(this, FormWidthTwips(this), FormHeightTwips(this));
    QDialog::done(result);
}

void frmResultReport::print() {
    PrintTextToPrinter(reportText(), QStringLiteral("Courier New"), 10, false, false, true, false);
}

void PostResultReport(const QString& text, QWidget* owner) {
    auto* report = new frmResultReport(owner);
    report->setAttribute(Qt::WA_DeleteOnClose);
    report->setModal(false);
    report->setReportText(text);
    report->show();
}

void ShowResultReport(const QString& text, QWidget* owner) {
    if (NobodyToAnswer()) { // nobody would close the window
        WriteUnseenLines(text);
        return;
    }
    // Shown once the steps under way have ended, as the results are read while it stands.
    if (!LongStep::windowOpens(QStringLiteral("The report of the results"),
                               QStringLiteral("shown once the step has ended"))) {
        LongStep::afterSteps(
            QStringLiteral("the report: ") + text,
            [text, owner = QPointer<QWidget>(owner)] { ShowResultReport(text, owner); });
        return;
    }
    frmResultReport report(owner);
    report.setReportText(text);
    RunModal(report);
}

} // namespace tally
