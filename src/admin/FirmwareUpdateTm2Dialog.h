#pragma once

// The second-generation terminals' firmware update: a ".tm2" file chosen, one of its versions
// uploaded into the base station chunk by chunk (command 25), then broadcast by the base
// station to the terminals in firmware update mode (command 26), polled every 500 ms.

#include "admin/FirmwareFiles.h"
#include "platform/Installable.h"

#include <QDialog>
#include <QString>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tally {

// The region and channel texts that the main window's base-station information list shows;
// the main window installs its own, until then both are empty.
class ServerRadioTexts : public Installable<ServerRadioTexts> {
public:
    virtual ~ServerRadioTexts() = default;
    virtual QString regionText() const = 0;
    virtual QString channelText() const = 0;

    static ServerRadioTexts& fallback();
};

class frmUpdateFirmwareTM2 : public QDialog {
    Q_OBJECT
public:
    explicit frmUpdateFirmwareTM2(QWidget* owner = nullptr);

    // The steps, public for the tests that drive the dialog as the director does.
    void cmdChooseFile_Click();
    void cmdUploadFirmware_Click();
    void cmdTransmitFirmware_Click();
    void timTransmission_Timer();
    // Picks the version list's item (the prompt goes away first).
    void chooseVersion(int index);

    bool Uploading() const { return m_uploading; }
    bool Uploaded() const { return m_uploaded; }
    bool AbortRequested() const { return m_abortRequested; }
    bool Transmitting() const { return m_transmitting; }
    int Cycles() const { return m_cycles; }
    const std::vector<VersionEntry>& entries() const { return m_entries; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool loadFile(const QString& path);
    void fileFailed();
    void resetStep3();
    void resetStep4();
    void boldStep(int step);
    void normalStep(int step);
    void uploadFailed(int code);
    void transmissionFinished();
    int selectedEntry() const;

    std::vector<VersionEntry> m_entries;
    bool m_uploading = false;
    bool m_uploaded = false;
    bool m_abortRequested = false;
    bool m_transmitting = false;
    int m_cycles = 2;
    bool m_continuousRun = false;

    QLabel* m_step[4];
    QPushButton* m_chooseFile;
    QLabel* m_pathLabel;
    QLineEdit* m_path;
    QComboBox* m_versions;
    QPushButton* m_upload;
    QProgressBar* m_uploadProgress;
    QLabel* m_loaded;
    QPushButton* m_transmit;
    QCheckBox* m_continuous;
    QProgressBar* m_transmitProgress;
    QLabel* m_cycle;
    QTimer* m_timer;
    QPushButton* m_focus;
    QPushButton* m_close;
    QPushButton* m_help;
};

} // namespace tally
