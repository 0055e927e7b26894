/*
 * Builds an About dialog and turns keys typed into it into switches for two log modes. The key
 * handler passes printable text on to be collected in one string, and a match with a fixed word
 * calls a switch method. That method changes a flag held outside the window, so the mode outlasts
 * the dialog, and the constructor reads the same flags to decide which log labels a new window
 * shows.
 */
#include "shell/AboutWindow.h"

#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/MainWindowStatus.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "link/LinkState.h"
#include "platform/Paths.h"
#include "platform/PromptService.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace tally {

namespace {

// Both log switches write to this one panel, so its text follows the last switch made.
constexpr int kLogModePanel = 4;

// A label gets either fixed text or a text number; number 0 means the text stays as passed and no
// caption is tagged.
QLabel* namedLabel(QWidget* parent, const char* name, const QString& text = {}, int textId = 0) {
    auto* label = Named(new QLabel(text, parent), QLatin1String(name));
    if (textId)
        TagCaption(label, textId);
    return label;
}

} // namespace

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAbout"));
    auto* layout = new QGridLayout(this);
    auto* image = namedLabel(this, "Image1");
    image->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    layout->addWidget(image, 0, 0, 3, 1);
    layout->addWidget(
        namedLabel(this, "Label1", QStringLiteral("Tallymaker\u00AE Control Software")), 0, 1);
    layout->addWidget(namedLabel(this, "Label5", {}, 1440), 1, 1);
    layout->addWidget(namedLabel(this, "lblVersie", GetAppVersion(true)), 2, 1);
    layout->addWidget(namedLabel(this, "lblCopyright",
                                 QStringLiteral("Copyright \u00A9 Tallymaker Control Software")),
                      3, 1);
    layout->addWidget(namedLabel(this, "Label3", {}, 1441), 4, 0, 1, 2);
    layout->addWidget(namedLabel(this, "Label4", {}, 1442), 5, 0, 1, 2);
    m_byteLog = namedLabel(this, "lblByteLog", QStringLiteral("BYTELOG MODE ON"));
    m_appLog = namedLabel(this, "lblAppLog", QStringLiteral("APP LOG MODE ON"));
    layout->addWidget(m_byteLog, 6, 0);
    layout->addWidget(m_appLog, 6, 1);
    auto* ok = new QPushButton(this);
    ok->setObjectName(QStringLiteral("Command1"));
    TagCaption(ok, 5);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 7, 1, Qt::AlignRight);

    // Comes after the last control is created and tagged; a control added below this call would
    // not be covered by it.
    LocalizeControls(this);
    setWindowTitle(RemoveAccelerator(GetText(231)));
    m_byteLog->setVisible(StationLink.ByteLogMode);
    m_appLog->setVisible(ProgramStatus.AppLogMode);
}

void frmAbout::keyPressEvent(QKeyEvent* event) {
    // Escape and the other keys that carry a control character close or move as in any window.
    const QString text = event->text();
    // The empty check must come first, because front() needs at least one character. Pressing
    // Shift alone gives empty text and goes to the base class, so the capitals in a word do not
    // disturb what has been collected.
    if (!text.isEmpty() && text.front().isPrint())
        typed(text);
    else
        QDialog::keyPressEvent(event);
}

// Compares the whole collected string, not its end. No word is the beginning of another, so each
// can be reached. The string is not cleared after a match: once "NetTapUp" has matched, further
// typing only lengthens it, and a second word cannot match in the same window object.
void frmAbout::typed(const QString& text) {
    m_typed += text;
    if (m_typed == QLatin1String("WireTapUp"))
        switchByteLog(true);
    else if (m_typed == QLatin1String("WireTapOut"))
        switchByteLog(false);
    else if (m_typed == QLatin1String("NetTapUp"))
        switchAppLog(true);
    else if (m_typed == QLatin1String("NetTapOut"))
        switchAppLog(false);
}

void frmAbout::switchByteLog(bool on) {
    if (on)
        MsgBox(QStringLiteral("Byte level log mode is activated. All bytes sent to and received "
                              "from the server will be saved in the file \r") +
                   JoinPath(GetLogFileLocation(), QStringLiteral("\\ByteComm.log")),
               PromptButtons::Ok, PromptIcon::Information);
    else
        MsgBox(QStringLiteral("Byte level log mode is de-activated."), PromptButtons::Ok,
               PromptIcon::Information);
    // Label, flag and panel are set together from the same value, so the open window agrees with
    // the flag that the next one will read.
    m_byteLog->setVisible(on);
    StationLink.ByteLogMode = on;
    SetStatusPanelText(kLogModePanel, on ? QStringLiteral("BYTE LOG ON") : QString());
    WriteProgramLog(on ? QStringLiteral("Byte level log mode activated")
                       : QStringLiteral("Byte level log mode de-activated"));
}

void frmAbout::switchAppLog(bool on) {
    MsgBox(on ? QStringLiteral("App log mode is activated.")
              : QStringLiteral("App log mode is de-activated."),
           PromptButtons::Ok, PromptIcon::Information);
    m_appLog->setVisible(on);
    ProgramStatus.AppLogMode = on;
    SetStatusPanelText(kLogModePanel, on ? QStringLiteral("APP LOG ON") : QString());
    WriteProgramLog(on ? QStringLiteral("App log mode activated")
                       : QStringLiteral("App log mode de-activated"));
}

} // namespace tally
