#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

class QPlainTextEdit;
class QTimer;

namespace tally {

// The app upload status window: uploads append their progress lines. It is owned by the window
// that opened it and shown above it, transient for it; 1.5 s after an upload in which every
// request succeeded it closes itself, while one in which a request failed, before the close or
// in those 1.5 s, leaves it open until the director closes it (with a warning to reinstall when
// a program failure was reported). One instance is shared; the first use makes it and closing
// it ends one report.
class frmAppUploadStatus : public QWidget {
    Q_OBJECT
public:
    // The shared window, made on first use.
    static frmAppUploadStatus& instance();
    // The shared window if it exists.
    static frmAppUploadStatus* loaded();
    // What brings the sessions dialog back when the window closes with intFrm 1.
    static void setSessionsDialogOpener(std::function<void()> opener);

    // 1: show the sessions dialog again when the window closes.
    int16_t intFrm = 0;

    // Shows the window owned by and above `opener`'s window; without one, above the main window.
    void showOver(QWidget* opener);
    void UpdateStatus(bool booRequestResult, const QString& strNewText, const QString& strOldText,
                      bool booProgramFailure);
    void StartTimerToUnload();
    // The timer's tick: closes the window.
    void Timer1_Timer();

    QPlainTextEdit* txtStatus() const { return m_txtStatus; }
    QPlainTextEdit* txtWarning() const { return m_txtWarning; }
    QTimer* Timer1() const { return m_timer; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    frmAppUploadStatus();

    // Where the report stands: a failure, whenever it comes, keeps the window open.
    enum class ReportState { Running, ClosingAfterSuccess, StayingAfterFailure };
    void stayAfterFailure();

    QPlainTextEdit* m_txtStatus;
    QPlainTextEdit* m_txtWarning;
    QTimer* m_timer;
    ReportState m_state = ReportState::Running;
    bool m_programFailure = false;
};

} // namespace tally
