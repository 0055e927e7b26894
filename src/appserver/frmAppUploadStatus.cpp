#include "appserver/frmAppUploadStatus.h"

#include "common/DialogHelpers.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "platform/ProcessState.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tally {

namespace {

QPointer<frmAppUploadStatus>& shared() {
    static QPointer<frmAppUploadStatus> window;
    return window;
}

std::function<void()>& sessionsDialogOpener() {
    static std::function<void()> opener;
    return opener;
}

// A fresh process has no report open and no way back to the sessions dialog.
const ProcessState::Registration registration([] {
    delete shared().data();
    sessionsDialogOpener() = nullptr;
});

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

frmAppUploadStatus& frmAppUploadStatus::instance() {
    if (!shared())
        shared() = new frmAppUploadStatus;
    return *shared();
}

frmAppUploadStatus* frmAppUploadStatus::loaded() {
    return shared().data();
}

void frmAppUploadStatus::setSessionsDialogOpener(std::function<void()> opener) {
    sessionsDialogOpener() = std::move(opener);
}

frmAppUploadStatus::frmAppUploadStatus()
    : m_txtStatus(new QPlainTextEdit(this)), m_txtWarning(new QPlainTextEdit(this)),
      m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("frmAppUploadStatus"));
    MarkAsStatusWindow(*this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tallymaker App - upload status"));
    m_txtStatus->setObjectName(QStringLiteral("txtStatus"));
    m_txtStatus->setReadOnly(true);
    m_txtWarning->setObjectName(QStringLiteral("txtWarning"));
    m_txtWarning->setReadOnly(true);
    m_txtWarning->setVisible(false);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &frmAppUploadStatus::Timer1_Timer);
    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(m_txtStatus);
    layout->addWidget(m_txtWarning);
    resize(480, 320);
}

void frmAppUploadStatus::showOver(QWidget* opener) {
    QWidget* const owner = opener ? opener->window() : FindMainForm();
    // A window of the dialog type: the X11 window manager is told it is transient for its owner
    // (WM_TRANSIENT_FOR) and keeps it above, where a plain window would go behind at a click.
    if (owner && owner != this && parentWidget() != owner)
        setParent(owner, Qt::Dialog);
    show();
    raise(); // above its owner, without taking the keyboard from the director's work
}

void frmAppUploadStatus::UpdateStatus(bool booRequestResult, const QString& strNewText,
                                      const QString& strOldText, bool booProgramFailure) {
    QString text = m_txtStatus->toPlainText();
    if (!strOldText.isEmpty()) {
        text = ReplaceAll(text, strOldText, strNewText);
    } else {
        text += strNewText;
    }
    m_txtStatus->setPlainText(text);
    m_txtStatus->repaint();
    if (booProgramFailure)
        m_programFailure = true;
    if (!booRequestResult || booProgramFailure)
        stayAfterFailure();
}

void frmAppUploadStatus::stayAfterFailure() {
    // A failure closed by a timer would go unseen by a director looking elsewhere.
    m_state = ReportState::StayingAfterFailure;
    m_timer->stop();
}

void frmAppUploadStatus::StartTimerToUnload() {
    if (m_programFailure) {
        m_txtWarning->setVisible(true);
        m_txtWarning->raise();
        m_txtWarning->setPlainText(GetText(1110) + kCrLf + kCrLf + GetText(779) + kCrLf +
                                   GetText(1141));
    }
    if (m_state == ReportState::StayingAfterFailure)
        return;
    m_state = ReportState::ClosingAfterSuccess;
    m_timer->setInterval(1500);
    m_timer->start();
}

void frmAppUploadStatus::Timer1_Timer() {
    m_timer->stop();
    if (m_state != ReportState::StayingAfterFailure)
        close();
}

void frmAppUploadStatus::closeEvent(QCloseEvent* event) {
    m_timer->stop();
    if (intFrm == 1 && sessionsDialogOpener())
        sessionsDialogOpener()();
    intFrm = 0;
    if (shared() == this)
        shared() = nullptr; // the next use starts a fresh report
    event->accept();
}

} // namespace tally
