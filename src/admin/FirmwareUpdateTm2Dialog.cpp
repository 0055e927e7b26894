/*
 * Drives four steps in which finishing one enables the controls of the next, and picking a new
 * file resets the later ones. A parsed file fills m_entries, the version list carries 1-based
 * numbers into that vector, and the upload sends the chosen entry's blocks before a broadcast can
 * start. The upload loops inside its own click handler and yields after each chunk, while the
 * broadcast is followed by a timer that polls for progress. The state flags tie these together:
 * the close handler reads them to decide whether to ask and whether to reset the base station, and
 * m_abortRequested stops both the loop and the polls.
 */
#include "admin/FirmwareUpdateTm2Dialog.h"

#include "common/DialogHelpers.h"
#include "common/FileHelpers.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "link/CommandSet.h"
#include "platform/PromptService.h"
#include "platform/WindowWait.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace tally {

namespace {

// The upload cuts each present block into 32 chunks of 48 bytes, so a block must hold at least 32
// * 48 = 1536 bytes or the copy would run past its end.
constexpr int kChunksPerBlock = 32;
constexpr int kChunkSize = 48;
// A continuous run is long but finite: 25 cycles against the 2 of a normal one. Both can end the
// same way, when a poll reports no cycles left.
constexpr int kContinuousCycles = 25;
constexpr int kCycles = 2;
constexpr int kPollMs = 500;
const QString kCr = QStringLiteral("\r");

// With these empty texts the %re and %ch marks in the broadcast question are replaced by nothing
// instead of staying visible.
class NoRadioTexts final : public ServerRadioTexts {
public:
    QString regionText() const override { return {}; }
    QString channelText() const override { return {}; }
};

// Reports a refused start or stop of the broadcast; a failed upload has its own message in
// uploadFailed.
void errorNumberMessage(int code) {
    MsgBox(QStringLiteral("An error occured. Error number: ") + QString::number(code),
           PromptButtons::Ok, PromptIcon::Critical);
}

} // namespace

ServerRadioTexts& ServerRadioTexts::fallback() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static NoRadioTexts texts;
    return texts;
}

frmUpdateFirmwareTM2::frmUpdateFirmwareTM2(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmUpdateFirmwareTM2"));
    MarkAsBaseStationWindow(*this);
    setWindowTitle(RemoveAccelerator(GetText(244)));
    auto* grid = new QGridLayout(this);
    // The captions are the consecutive texts 1535 to 1538, and the array index 0 to 3 is the step
    // number that boldStep and normalStep take.
    for (int i = 0; i < 4; ++i) {
        m_step[i] = new QLabel(GetText(1535 + i), this);
        m_step[i]->setObjectName(QStringLiteral("lblStep_%1").arg(i));
    }
    m_chooseFile = new QPushButton(GetText(9), this);
    m_pathLabel = new QLabel(GetText(1415), this);
    m_path = new QLineEdit(this);
    m_path->setReadOnly(true);
    m_versions = new QComboBox(this);
    m_upload = new QPushButton(GetText(28), this);
    m_uploadProgress = new QProgressBar(this);
    m_loaded = new QLabel(GetText(1540), this);
    m_transmit = new QPushButton(GetText(29), this);
    m_continuous = new QCheckBox(GetText(1541), this);
    m_transmitProgress = new QProgressBar(this);
    m_cycle = new QLabel(QStringLiteral("1 / 2"), this);
    // Only prepared here. It starts once the base station has accepted a broadcast.
    m_timer = new QTimer(this);
    m_timer->setInterval(kPollMs);
    m_focus = new QPushButton(this);
    m_close = new QPushButton(GetText(3), this);
    m_help = new QPushButton(GetText(7), this);
    Named(m_chooseFile, QStringLiteral("cmdChooseFile"));
    Named(m_pathLabel, QStringLiteral("lblPath"));
    Named(m_path, QStringLiteral("txtBestand"));
    Named(m_versions, QStringLiteral("cboSelectVersion"));
    Named(m_upload, QStringLiteral("cmdUploadFirmware"));
    Named(m_uploadProgress, QStringLiteral("ProgressBar1"));
    Named(m_loaded, QStringLiteral("lblFirmwareloaded"));
    Named(m_transmit, QStringLiteral("cmdTransmitFirmware"));
    Named(m_continuous, QStringLiteral("chkContinuousTransmit"));
    Named(m_transmitProgress, QStringLiteral("ProgressBar2"));
    Named(m_cycle, QStringLiteral("lblCycle"));
    m_timer->setObjectName(QStringLiteral("timTransmission"));
    Named(m_focus, QStringLiteral("cmdFocus"));
    Named(m_close, QStringLiteral("cmdSluiten"));
    Named(m_help, QStringLiteral("cmdHelp"));

    int row = 0;
    grid->addWidget(m_step[0], row++, 0, 1, 3);
    grid->addWidget(m_chooseFile, row, 0);
    grid->addWidget(m_pathLabel, row, 1);
    grid->addWidget(m_path, row++, 2);
    grid->addWidget(m_step[1], row++, 0, 1, 3);
    grid->addWidget(m_versions, row++, 0, 1, 3);
    grid->addWidget(m_step[2], row++, 0, 1, 3);
    grid->addWidget(m_upload, row, 0);
    grid->addWidget(m_uploadProgress, row++, 1, 1, 2);
    grid->addWidget(m_loaded, row++, 0, 1, 3);
    grid->addWidget(m_step[3], row++, 0, 1, 3);
    grid->addWidget(m_transmit, row, 0);
    grid->addWidget(m_continuous, row, 1);
    grid->addWidget(m_cycle, row++, 2);
    grid->addWidget(m_transmitProgress, row++, 0, 1, 3);
    grid->addWidget(m_focus, row, 0);
    grid->addWidget(m_help, row, 1);
    grid->addWidget(m_close, row, 2);
    // A one-pixel button that holds the focus while an upload or broadcast runs, because the
    // button just clicked may be disabled and the focus would otherwise move on to another
    // control.
    m_focus->setFixedSize(1, 1);

    // At opening only the first step can be used. The handlers enable the later controls as their
    // data becomes available.
    boldStep(0);
    m_pathLabel->hide();
    m_versions->setEnabled(false);
    m_upload->setEnabled(false);
    m_uploadProgress->hide();
    m_loaded->hide();
    m_transmit->setEnabled(false);
    m_continuous->setEnabled(false);
    m_continuous->setChecked(true);
    m_transmitProgress->hide();
    m_cycle->hide();

    connect(m_chooseFile, &QPushButton::clicked, this, [this] { cmdChooseFile_Click(); });
    connect(m_upload, &QPushButton::clicked, this, [this] { cmdUploadFirmware_Click(); });
    connect(m_transmit, &QPushButton::clicked, this, [this] { cmdTransmitFirmware_Click(); });
    connect(m_timer, &QTimer::timeout, this, [this] { timTransmission_Timer(); });
    // activated fires for a choice by the user and not for setCurrentIndex, so the index changes
    // made in chooseVersion and cmdChooseFile_Click do not call back into this handler.
    connect(m_versions, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { chooseVersion(index); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
}

// Works on a copy of the label's font so that everything but the weight is kept. The step must be
// 0 to 3; it is not checked.
void frmUpdateFirmwareTM2::boldStep(int step) {
    QFont font = m_step[step]->font();
    font.setBold(true);
    m_step[step]->setFont(font);
}

void frmUpdateFirmwareTM2::normalStep(int step) {
    QFont font = m_step[step]->font();
    font.setBold(false);
    m_step[step]->setFont(font);
}

void frmUpdateFirmwareTM2::resetStep3() {
    normalStep(2);
    m_upload->setEnabled(false);
}

// Takes back the permission to broadcast, since a newly chosen file is not yet what the base
// station holds, and puts the continuous box back to its checked default.
void frmUpdateFirmwareTM2::resetStep4() {
    normalStep(3);
    m_transmit->setEnabled(false);
    m_loaded->hide();
    m_continuous->setEnabled(false);
    m_continuous->setChecked(true);
}

// Replaces m_entries only when both descrambling and parsing succeed. On false the old entries are
// still there, and the caller clears them through fileFailed.
bool frmUpdateFirmwareTM2::loadFile(const QString& path) {
    const auto plain = ReadDescrambledFirmware(path);
    if (!plain)
        return false;
    auto entries = ParseFirmwareVersions(*plain);
    if (!entries)
        return false;
    m_entries = std::move(*entries);
    return true;
}

// Empties m_entries and the version list together, because the list's numbers point into that
// vector and must not outlive it.
void frmUpdateFirmwareTM2::fileFailed() {
    MsgBox(GetText(1028), PromptButtons::Ok, PromptIcon::Critical);
    m_entries.clear();
    m_pathLabel->hide();
    m_path->clear();
    normalStep(1);
    m_versions->setEnabled(false);
    m_versions->clear();
    resetStep3();
    resetStep4();
}

void frmUpdateFirmwareTM2::cmdChooseFile_Click() {
    const QString path = ShowFileDialog(GetText(1117) + QStringLiteral(" (*.tm2)|*.tm2"),
                                        GetTM2FileLocation(), {}, 4, GetText(1025), true);
    // Cancelling changes nothing. After an upload the focus returns to the transmit button, which
    // is the next thing to press.
    if (path.isEmpty()) {
        if (m_uploaded)
            m_transmit->setFocus();
        return;
    }
    if (!QFileInfo::exists(path)) {
        MsgBox(GetText(1026) + QLatin1Char(' ') + path + QLatin1Char(' ') + GetText(1027),
               PromptButtons::Ok, PromptIcon::Exclamation);
        return;
    }
    if (!loadFile(path)) {
        fileFailed();
        return;
    }
    // The folder is remembered only after the file has been read and parsed, so a cancelled or
    // unreadable choice leaves the starting folder as it was.
    const QString folder = GetParentFolder(path);
    if (!folder.isEmpty())
        SaveSetting(SettingKeys::TM2FileLocation, folder);
    m_pathLabel->show();
    m_path->setText(path);
    m_versions->clear();
    // Each item stores its entry number starting at 1, which leaves 0 free to mark the prompt. The
    // second entry, m_entries[1], carries 2.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const VersionEntry& entry = m_entries[i];
        m_versions->addItem(entry.name + QStringLiteral(" v") + entry.version +
                                QStringLiteral("  (") + GetText(1539) + QLatin1Char(' ') +
                                entry.hardware + QLatin1Char(')'),
                            static_cast<int>(i + 1));
    }
    normalStep(0);
    m_versions->setEnabled(true);
    // A single version needs no choice, so step 2 is skipped and the upload is enabled at once.
    // resetStep3 must stay out of this branch, as it would disable the upload again.
    if (m_entries.size() == 1) {
        boldStep(2);
        m_upload->setEnabled(true);
        m_upload->setFocus();
        m_versions->setCurrentIndex(0);
    } else {
        boldStep(1);
        // The prompt goes in front with number 0, shifting the versions down one row: three
        // versions give four items, and the first version sits at index 1.
        m_versions->insertItem(0, GetText(742), 0);
        m_versions->setCurrentIndex(0);
        m_versions->setFocus();
        SetComboDropDownHeight(m_versions->count(), m_versions, this);
        resetStep3();
    }
    resetStep4();
}

void frmUpdateFirmwareTM2::chooseVersion(int index) {
    // The prompt is recognised by both signs, one item more than there are entries and the number
    // 0 on the first item.
    const bool promptShown = m_versions->count() == static_cast<int>(m_entries.size()) + 1 &&
                             m_versions->itemData(0).toInt() == 0;
    if (promptShown) {
        if (index == 0)
            return;
        // Removing the prompt moves each version up one row, so the index needs correcting: a pick
        // at index 2 becomes index 1, which is m_entries[1].
        m_versions->removeItem(0);
        m_versions->setCurrentIndex(index - 1);
    } else {
        m_versions->setCurrentIndex(index);
    }
    m_upload->setEnabled(true);
    normalStep(1);
    boldStep(2);
}

// Returns the 1-based entry number, or 0 for the prompt as well as for an empty list, whose
// missing data converts to 0.
int frmUpdateFirmwareTM2::selectedEntry() const {
    return m_versions->currentData().toInt();
}

// Unlocks the file, version and upload controls so that the user can try again. m_uploaded was
// cleared when the upload began and stays false, so step 4 does not open.
void frmUpdateFirmwareTM2::uploadFailed(int code) {
    MsgBox(GetText(1119) + kCr + GetText(1044) + QLatin1Char(' ') + QString::number(code),
           PromptButtons::Ok, PromptIcon::Critical);
    m_uploadProgress->hide();
    m_chooseFile->setEnabled(true);
    m_versions->setEnabled(true);
    m_upload->setEnabled(true);
    m_uploading = false;
    m_upload->setFocus();
}

void frmUpdateFirmwareTM2::cmdUploadFirmware_Click() {
    const int number = selectedEntry();
    // Stops the prompt or an empty list from being used as an index. From here on number - 1 lies
    // within m_entries.
    if (number < 1 || number > static_cast<int>(m_entries.size()))
        return;
    m_focus->setFocus();
    // The entry is held by reference during the upload, and choosing another file would replace
    // m_entries beneath it. That is why the file button stays disabled until the upload ends.
    m_chooseFile->setEnabled(false);
    m_versions->setEnabled(false);
    m_upload->setEnabled(false);
    m_uploaded = false;
    m_uploading = true;
    const VersionEntry& entry = m_entries[static_cast<size_t>(number - 1)];

    // The base station must answer the reset with Done before the first chunk is sent; any other
    // code ends the upload with nothing transferred.
    const CommandReply reset = ResetServerCommand();
    if (reset.responseCode != ResponseCode::Done) {
        WriteProgramLog(GetText(658));
        uploadFailed(reset.responseCode);
        return;
    }
    WriteProgramLog(GetText(659));
    m_loaded->hide();
    m_uploadProgress->setValue(0);
    // The bar counts chunks of present blocks only. An entry with 10 blocks gives a maximum of
    // 320.
    m_uploadProgress->setMaximum(entry.blockCount * kChunksPerBlock);
    m_uploadProgress->show();

    // Every present block goes up, whatever order the file gave them in.
    for (int block = 0; block < kFirmwareBlocks; ++block) {
        // Absent blocks are skipped, yet the others keep their own number in the command: with
        // only blocks 0 and 2 present, the numbers sent are 0 and 2.
        if (!entry.present[static_cast<size_t>(block)])
            continue;
        const Bytes& blockData = entry.blocks[static_cast<size_t>(block)];
        for (int chunk = 0; chunk < kChunksPerBlock; ++chunk) {
            // Chunk 3 starts at byte 3 * 48 = 144 and covers bytes 144 to 191.
            const auto from = blockData.begin() + chunk * kChunkSize;
            const CommandReply reply =
                SendFirmwareChunkCommand(block, chunk, Bytes(from, from + kChunkSize));
            if (reply.responseCode != ResponseCode::Done) {
                uploadFailed(reply.responseCode);
                return;
            }
            m_uploadProgress->setValue(m_uploadProgress->value() + 1);
            WindowWait::yieldOnce(WaitKind::Tm2Firmware);
            // The flag can be set by closeEvent during the wait above. That handler has already
            // reset the base station, so the loop leaves without another command or message.
            if (m_abortRequested)
                return; // the dialog is closing
        }
    }
    normalStep(2);
    boldStep(3);
    m_continuous->setEnabled(true);
    m_transmit->setEnabled(true);
    m_transmit->setFocus();
    m_loaded->show();
    m_uploadProgress->hide();
    m_chooseFile->setEnabled(true);
    // Set only after the last chunk was accepted. It makes closeEvent reset the base station even
    // when no broadcast was started.
    m_uploaded = true;
    m_uploading = false;
    // The version and upload controls stay locked after success; choosing a file opens them again.
    m_versions->setEnabled(false);
    m_upload->setEnabled(false);
}

// One button both starts and stops. While a continuous run is going it asks and then stops it;
// otherwise it starts a run of the kind the check box selects.
void frmUpdateFirmwareTM2::cmdTransmitFirmware_Click() {
    if (m_transmitting) {
        if (MsgBox(GetText(1124), PromptButtons::YesNo, PromptIcon::Question, {}, 2) !=
            PromptResult::Yes)
            return;
        // Zero cycles with false as the second argument is the stop request. If it is refused, the
        // timer and flags stay untouched and polling goes on.
        const CommandReply reply = FirmwareTransmitCommand(0, false);
        if (reply.responseCode != ResponseCode::Done) {
            errorNumberMessage(reply.responseCode);
            return;
        }
        m_timer->stop();
        m_transmitting = false;
        m_chooseFile->setEnabled(true);
        m_transmit->setText(GetText(29));
        m_continuous->setEnabled(true);
        m_cycle->hide();
        m_transmitProgress->hide();
        m_transmit->setFocus();
        return;
    }
    const bool continuous = m_continuous->isChecked();
    QString text = GetText(continuous ? 1125 : 1120);
    text = ReplaceAll(text, QStringLiteral("%re"), ServerRadioTexts::current().regionText());
    text = ReplaceAll(text, QStringLiteral("%ch"), ServerRadioTexts::current().channelText());
    text += kCr + kCr + GetText(1121);
    if (MsgBox(text, PromptButtons::OkCancel, PromptIcon::Information) != PromptResult::Ok)
        return;
    // Stored before the command because the polls need both values: the number of cycles to work
    // out how many are done, and the kind of run to choose the display.
    m_cycles = continuous ? kContinuousCycles : kCycles;
    m_continuousRun = continuous;
    const CommandReply reply = FirmwareTransmitCommand(m_cycles, false);
    if (reply.responseCode != ResponseCode::Done) {
        errorNumberMessage(reply.responseCode);
        return;
    }
    WriteProgramLog(ReplaceAll(GetText(743), QStringLiteral("%f"), m_path->text()) +
                    QStringLiteral(" (") + m_versions->currentText() + QLatin1Char(')'));
    m_chooseFile->setEnabled(false);
    m_transmitting = true;
    m_transmitProgress->setValue(0);
    // A continuous run keeps the button enabled, since it is now the stop button. A normal run
    // disables it and shows the cycle counter in place of the check box.
    if (continuous) {
        m_continuous->setEnabled(false);
        m_transmitProgress->setMaximum(256);
        m_transmit->setText(GetText(30));
    } else {
        m_transmit->setEnabled(false);
        m_continuous->hide();
        m_cycle->setText(QStringLiteral("1 / ") + QString::number(m_cycles));
        m_cycle->show();
        // Each cycle takes 256 units, so a normal run of 2 cycles has a maximum of 512. A
        // continuous run shows the position within the current cycle only.
        m_transmitProgress->setMaximum(m_cycles * 256);
    }
    m_transmitProgress->show();
    m_focus->setFocus();
    m_timer->start();
}

void frmUpdateFirmwareTM2::timTransmission_Timer() {
    // Keeps a late tick from sending a command after closing has reset the base station.
    if (m_abortRequested)
        return;
    // Zero cycles with true asks for the state without starting or stopping anything. The first
    // byte is the number of cycles left, the second the position in the current one.
    const CommandReply reply = FirmwareTransmitCommand(0, true);
    // A reply without the two state bytes says nothing: the broadcast counts as running.
    if (reply.failed() || reply.data.size() < 2)
        return;
    const int left = reply.data[0];
    const int position = reply.data[1];
    if (left != 0) {
        if (m_continuousRun) {
            m_transmitProgress->setValue(position);
        } else {
            // With 2 cycles and 1 left, one is done: position 100 gives 1 * 256 + 100 = 356, and
            // the label reads "2 / 2". The cap matters because QProgressBar ignores a value above
            // its maximum and would keep the old one.
            const int done = std::abs(left - m_cycles);
            m_transmitProgress->setValue(
                std::min(done * 256 + position, m_transmitProgress->maximum()));
            m_cycle->setText(QString::number(done + 1) + QStringLiteral(" / ") +
                             QString::number(m_cycles));
        }
        return;
    }
    transmissionFinished();
}

void frmUpdateFirmwareTM2::transmissionFinished() {
    // The timer must stop before the message box opens, because the box runs its own event loop
    // and further ticks would poll and finish again.
    m_timer->stop();
    m_transmitting = false;
    m_transmitProgress->setValue(m_transmitProgress->maximum());
    MsgBox(GetText(1122) + kCr + kCr + GetText(1123), PromptButtons::Ok, PromptIcon::Information);
    m_chooseFile->setEnabled(true);
    m_transmit->setEnabled(true);
    m_transmit->setText(GetText(29));
    m_continuous->show();
    m_cycle->hide();
    m_transmitProgress->hide();
    m_transmit->setFocus();
}

// Asks before breaking off an upload or a broadcast, and a refusal leaves it running. A finished
// upload with no broadcast is reset without a question, and an idle dialog closes without any
// command.
void frmUpdateFirmwareTM2::closeEvent(QCloseEvent* event) {
    if (m_uploading) {
        if (MsgBox(GetText(1118), PromptButtons::YesNo, PromptIcon::Exclamation, {}, 2) !=
            PromptResult::Yes) {
            m_abortRequested = false;
            m_focus->setFocus();
            event->ignore();
            return;
        }
        ResetServerCommand();
        m_uploading = false;
        // Tells the upload loop, which may still be on the call stack beneath this event, to leave
        // at its next check.
        m_abortRequested = true;
    } else if (m_uploaded && !m_transmitting) {
        ResetServerCommand();
    } else if (m_transmitting) {
        if (MsgBox(GetText(1124), PromptButtons::YesNo, PromptIcon::Question, {}, 2) !=
            PromptResult::Yes) {
            m_abortRequested = false;
            m_focus->setFocus();
            event->ignore();
            return;
        }
        // Polling ends before the reset, so no state request follows it.
        m_timer->stop();
        ResetServerCommand();
        m_uploading = false;
        m_transmitting = false;
        m_abortRequested = true;
    }
    event->accept();
}

} // namespace tally
