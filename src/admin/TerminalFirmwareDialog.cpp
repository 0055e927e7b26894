/*
 * Loads a firmware file into records and writes the one that fits to the terminal on the cable.
 * Choosing a file fills m_records and sets m_fileLoaded; StartUpdating then reads the terminal's
 * hardware version, flags and contrast and hands them to WriteFirmwareImage. That method looks for
 * the record whose first byte equals the hardware version and writes it upward from address 1,
 * with address 0 filled in last. A write that fails ends in interrupted(), which clears the shared
 * CableWriteFailed so that the next terminal can be written.
 */
#include "admin/TerminalFirmwareDialog.h"

#include "admin/FirmwareFiles.h"
#include "admin/TerminalCable.h"
#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "link/Detection.h"
#include "platform/Error.h"
#include "platform/LocaleFormats.h"
#include "platform/PromptService.h"
#include "platform/WindowWait.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace tally {

namespace {
const QString kCr = QStringLiteral("\r");
} // namespace

frmUpdateTmaker::frmUpdateTmaker(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmUpdateTmaker"));
    MarkAsBaseStationWindow(*this);
    setWindowTitle(RemoveAccelerator(GetText(227)));
    auto* grid = new QGridLayout(this);
    auto* fileFrame = new QGroupBox(GetText(1414), this);
    fileFrame->setObjectName(QStringLiteral("frmFile"));
    auto* fileGrid = new QGridLayout(fileFrame);
    m_path = new QLineEdit(fileFrame);
    m_path->setObjectName(QStringLiteral("txtBestand"));
    // Read-only, so a path enters only through the file button, which also checks the file and
    // loads it.
    m_path->setReadOnly(true);
    m_version = new QLabel(fileFrame);
    m_version->setObjectName(QStringLiteral("lblVersie"));
    m_date = new QLabel(fileFrame);
    m_date->setObjectName(QStringLiteral("lblDatum"));
    fileGrid->addWidget(new QLabel(GetText(1415), fileFrame), 0, 0);
    fileGrid->addWidget(m_path, 0, 1);
    fileGrid->addWidget(new QLabel(GetText(1416), fileFrame), 1, 0);
    fileGrid->addWidget(m_version, 1, 1);
    fileGrid->addWidget(new QLabel(GetText(1417), fileFrame), 2, 0);
    fileGrid->addWidget(m_date, 2, 1);
    auto* statusFrame = new QGroupBox(GetText(1409), this);
    auto* statusGrid = new QGridLayout(statusFrame);
    m_status = new QLabel(statusFrame);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_progress = new QProgressBar(statusFrame);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    statusGrid->addWidget(m_status, 0, 0);
    statusGrid->addWidget(m_progress, 1, 0);
    m_chooseFile = new QPushButton(GetText(9), this);
    m_chooseFile->setObjectName(QStringLiteral("cmdChooseFile"));
    m_close = new QPushButton(GetText(3), this);
    m_close->setObjectName(QStringLiteral("cmdSluiten"));
    m_help = new QPushButton(GetText(7), this);
    m_help->setObjectName(QStringLiteral("cmdHelp"));
    grid->addWidget(fileFrame, 0, 0, 1, 3);
    grid->addWidget(statusFrame, 1, 0, 1, 3);
    grid->addWidget(m_chooseFile, 2, 0);
    grid->addWidget(m_help, 2, 1);
    grid->addWidget(m_close, 2, 2);
    connect(m_chooseFile, &QPushButton::clicked, this, [this] { cmdChooseFile_Click(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
}

// Leaves the cable port closed, so whoever uses the cable next has to open it.
frmUpdateTmaker::~frmUpdateTmaker() {
    CloseCablePort();
}

void frmUpdateTmaker::appendStatus(const QString& text) {
    SetLabelCaption(m_status, m_status->text() + text);
}

// m_records is replaced only when the file could be both read and split. On failure the earlier
// records are still there, and ShowFileReadError clears them.
bool frmUpdateTmaker::loadFile(const QString& path) {
    const auto plain = ReadDescrambledFirmware(path);
    if (!plain)
        return false;
    auto records = SplitFirmwareRecords(*plain);
    if (!records)
        return false;
    m_records = std::move(*records);
    return true;
}

void frmUpdateTmaker::cmdChooseFile_Click() {
    const QString path = ShowFileDialog(GetText(1024) + QStringLiteral(" (*.tpf)|*.tpf"), {}, {}, 4,
                                        GetText(1025), true);
    // Cancelling leaves the file loaded earlier in use, as does the missing file below.
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (!info.exists()) {
        MsgBox(GetText(1026) + QLatin1Char(' ') + path + QLatin1Char(' ') + GetText(1027),
               PromptButtons::Ok, PromptIcon::Exclamation);
        return;
    }
    m_path->setText(path);
    const QDateTime modified = info.lastModified();
    m_date->setText(ShortDateText(modified.date()) + QLatin1Char(' ') + TimeText(modified.time()));
    m_fileLoaded = true;
    if (!loadFile(path)) {
        ShowFileReadError();
        return;
    }
    ShowFirmwareState();
}

// Puts the dialog back to having no file: with the flag false, StartUpdating writes nothing until
// another file is chosen.
void frmUpdateTmaker::ShowFileReadError() {
    MsgBox(GetText(1028), PromptButtons::Ok, PromptIcon::Critical);
    m_fileLoaded = false;
    m_records.clear();
    m_path->clear();
    m_version->clear();
    m_date->clear();
    m_status->clear();
}

void frmUpdateTmaker::ResetWriteProgress() {
    m_status->clear();
    m_progress->setValue(0);
}

void frmUpdateTmaker::ShowFirmwareState() {
    if (m_fileLoaded && !m_records.empty()) {
        m_status->setText(GetText(1420));
        const Bytes& first = m_records.front();
        // The second byte of a record is its firmware version, the byte that lands at address 1 of
        // the terminal. Only the first record is shown, and a record of a single byte leaves the
        // version empty.
        m_version->setText(first.size() > 1 ? FormatBcdVersion(first[1]) : QString());
    } else {
        m_status->clear();
    }
}

void frmUpdateTmaker::StartUpdating() {
    // The yields below can let another line event in while the image is being written; this flag
    // keeps it from starting a second write on the same cable.
    if (m_writing)
        return;
    // Also the way back after a terminal is unplugged: with no terminal or no file, the progress
    // and status return to their starting state.
    if (!IsTerminalConnected(m_fileLoaded)) {
        ResetWriteProgress();
        ShowFirmwareState();
        return;
    }
    m_writing = true;
    try {
        const uint8_t hardware = ReadTerminalHardwareVersion();
        m_status->setText(GetText(1418) + FormatBcdVersion(hardware));
        WindowWait::yieldOnce(WaitKind::TerminalFirmware);
        uint8_t status = 0;
        uint8_t flags = 0;
        // Flags and contrast are read before anything is written, because the image covers the
        // address where the contrast is kept.
        ReadTerminalStatus(status, flags);
        const uint8_t contrast = ReadTerminalContrast();
        appendStatus(kCr + kCr + GetText(1419));
        WindowWait::yieldOnce(WaitKind::TerminalFirmware);
        WriteFirmwareImage(hardware, flags, contrast);
    } catch (const TmError& error) {
        // Going on after a failed step could leave a half-written image reported as written.
        ShowErrorMessage(error, QStringLiteral("StartUpdating"));
        interrupted();
    }
    // Reached after success and after a caught error alike, so a failed terminal does not block
    // the next.
    m_writing = false;
}

void frmUpdateTmaker::interrupted() {
    MsgBox(GetText(1029) + kCr + GetText(1030), PromptButtons::Ok, PromptIcon::Critical);
    // The flag lives in the cable module's state, not in this dialog. Left set, it would make each
    // WriteTerminalByte for the next terminal return at once.
    CableState().CableWriteFailed = false;
    ResetWriteProgress();
    ShowFirmwareState();
}

void frmUpdateTmaker::WriteFirmwareImage(uint8_t hardware, uint8_t flags, uint8_t contrast) {
    // Byte 0 of a record names the hardware it is for; empty records are passed over. Without a
    // match nothing has been written yet, so the terminal keeps what it holds.
    const auto fits = std::find_if(m_records.begin(), m_records.end(), [hardware](const Bytes& r) {
        return !r.empty() && r[0] == hardware;
    });
    if (fits == m_records.end()) {
        MsgBox(GetText(1031) + kCr + GetText(1032), PromptButtons::Ok, PromptIcon::Critical);
        ResetWriteProgress();
        ShowFirmwareState();
        return;
    }
    const Bytes& image = *fits;
    // Has to come before the address is set to 0, since writing the flags moves the terminal's
    // address to 57.
    WriteTerminalFlags(flags);
    // Address 0 holds 0 until the whole image is in: a terminal pulled off half-way does not
    // take the image for a valid one.
    uint8_t high = 0;
    uint8_t low = 0;
    SetTerminalAddress(high, low);
    WriteTerminalByte(0, high, low);
    m_progress->setValue(0);
    m_progress->setMaximum(static_cast<int>(image.size()));
    // Starts at 1 because the write of address 0 has just moved both the terminal and `high`/`low`
    // on to 1. The image then follows without further addressing.
    for (size_t k = 1; k < image.size(); ++k) {
        WriteTerminalByte(image[k], high, low);
        m_progress->setValue(m_progress->value() + 1);
        // Also catches a failure of the write to address 0: the flag stays set, so the first write
        // in this loop does nothing and the check ends the work.
        if (CableState().CableWriteFailed) {
            interrupted();
            return;
        }
        WindowWait::yieldOnce(WaitKind::TerminalFirmware);
    }
    // The image has put its own value at address 24; the contrast read from this terminal goes
    // back there.
    high = 0;
    low = TerminalAddress::Contrast;
    SetTerminalAddress(high, low);
    WriteTerminalByte(contrast, high, low);
    high = 0;
    low = 0;
    SetTerminalAddress(high, low);
    // Equal to the record's own byte 0, by which it was chosen. If the contrast write failed, this
    // write does nothing and address 0 keeps its 0.
    WriteTerminalByte(hardware, high, low);
    // One check serves both writes above, because the flag is not cleared between them.
    if (CableState().CableWriteFailed) {
        interrupted();
        return;
    }
    appendStatus(kCr + kCr + GetText(1421));
}

} // namespace tally
