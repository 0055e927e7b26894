#pragma once

// The import dialog: one deal file for all sections or one per section, each handed to the
// reader its extension names, then on request the analysis, the app upload and the sending to
// the base station.

#include "platform/Installable.h"

#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace tally {

// The upload of the session's deals and analyses to the app server: the status window over
// `owner`, the connection, the upload, and the status window closing itself. Installed by the
// app publication; until then nothing is uploaded.
class HandRecordAppUpload : public Installable<HandRecordAppUpload> {
public:
    virtual ~HandRecordAppUpload() = default;
    virtual void uploadDealsAndAnalyses(QWidget* owner) = 0;
    static HandRecordAppUpload& fallback();
};

// What runs after an import, in this order, when ticked.
struct ImportFollowUps {
    std::function<void()> analyse;
    std::function<void(QWidget* owner)> uploadToApp;
    std::function<void(const QString& sections)> sendToBaseStation;
    // The program's own: the full analysis, the installed app upload, and the sending with
    // its report.
    static ImportFollowUps program();
};

class frmImportFiles : public QDialog {
    Q_OBJECT
public:
    explicit frmImportFiles(ImportFollowUps followUps = ImportFollowUps::program(),
                            QWidget* owner = nullptr);

    // Every section, each followed by ",": what the base station receives.
    const QString& sectionList() const { return m_sectionList; }

    void browse(int row);
    void importFiles();

protected:
    void done(int result) override;

private:
    struct Row {
        int section = 0;
        QLabel* label = nullptr;
        QLineEdit* file = nullptr;
        QPushButton* browse = nullptr;
    };
    void addRow(int index, const QString& letter, int section, QWidget* panel);
    void showMode();
    void importRun();
    // The reader of the extension; false when it is none of ours.
    static bool readerFor(const QString& extension,
                          std::function<bool(int, const QString&)>& reader);

    ImportFollowUps m_followUps;
    QRadioButton* m_oneFile;
    QRadioButton* m_filePerSection;
    QScrollArea* m_scroll;
    QCheckBox* m_analyse;
    QCheckBox* m_uploadToApp;
    QCheckBox* m_tm2Upload;
    QPushButton* m_import;
    std::vector<Row> m_rows; // row 0: the file of all sections
    QString m_sectionList;
};

} // namespace tally
