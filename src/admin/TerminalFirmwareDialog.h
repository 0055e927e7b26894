#pragma once

// Firmware for the first-generation terminals over the communication cable: a ".tpf" file
// holds one memory image per terminal hardware version; every terminal connected to the cable
// while the dialog is open gets the image that fits it, written byte by byte.

#include "link/Bytes.h"

#include <QDialog>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tally {

class frmUpdateTmaker : public QDialog {
    Q_OBJECT
public:
    explicit frmUpdateTmaker(QWidget* owner = nullptr);
    ~frmUpdateTmaker() override;

    // Programs the terminal on the cable from the loaded file; the main window calls it on the
    // cable's line-change event. An event that arrives while a write runs is ignored.
    void StartUpdating();
    void cmdChooseFile_Click();
    bool FileLoaded() const { return m_fileLoaded; }

private:
    bool loadFile(const QString& path);
    void ShowFileReadError();
    void ResetWriteProgress();
    void ShowFirmwareState();
    void WriteFirmwareImage(uint8_t hardware, uint8_t flags, uint8_t contrast);
    void interrupted();
    void appendStatus(const QString& text);

    std::vector<Bytes> m_records;
    bool m_fileLoaded = false;
    bool m_writing = false;

    QLineEdit* m_path;
    QLabel* m_version;
    QLabel* m_date;
    QLabel* m_status;
    QProgressBar* m_progress;
    QPushButton* m_chooseFile;
    QPushButton* m_close;
    QPushButton* m_help;
};

} // namespace tally
