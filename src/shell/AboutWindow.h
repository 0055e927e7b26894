#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tally {

// The About window: the program's name, version and legal notice. It is also the service switch
// of the two diagnostic logs: one of four words typed as the very first keys after the window
// opened switches the byte log of the base-station traffic or the app-server client's log on or
// off for the rest of the run. The words are compared with everything typed since the window
// opened, in exact case, so one wrong key first disables them until the window opens again.
class frmAbout final : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);

    // The text typed since the window opened.
    const QString& typedText() const { return m_typed; }

protected:
    // The button takes no typed characters, so every one reaches the window; Escape closes it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void typed(const QString& text);
    void switchByteLog(bool on);
    void switchAppLog(bool on);

    QLabel* m_byteLog;
    QLabel* m_appLog;
    QString m_typed;
};

} // namespace tally
