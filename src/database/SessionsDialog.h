#pragma once

// The sessions dialog: the rows of the session database's `Session` table, each with its name,
// date, time and whether it is shown in the players' app, edited straight into the database,
// and the manual upload of a session's parts to the app server.

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tally {

// How a request to the app server went: the server took it, or the client itself failed (not the
// request).
struct AppRequestOutcome {
    bool accepted = false;
    bool programFailure = false;
};

// What the manual upload uses of the app-server publication, the scoring engine and the hand
// records. Collections are the publication's item lists; an empty one means nothing to send.
class AppUploadServices {
public:
    virtual ~AppUploadServices() = default;

    // The app upload status window, shown without being modal over `owner`; it shows the
    // sessions dialog again when it closes.
    virtual void showStatusWindow(QWidget* owner) = 0;
    // Appends the new text to the status window, or replaces the old text by it.
    virtual void updateStatus(bool requestResult, const QString& newText, const QString& oldText,
                              bool programFailure) = 0;
    // The status window closes itself after a delay that depends on how the requests went.
    virtual void startTimerToUnload() = 0;

    // Logs on to the app server at the end point of that number, reporting in the status window.
    virtual bool initializeCommunication(const QString& clubNumber, const QString& password,
                                         int16_t endPoint) = 0;
    // Creates the session on the app server with its sections, players and movement, and its
    // hand records and board analysis when asked.
    virtual void uploadNewSession(const QString& guid, bool withHandRecordsAndAnalysis) = 0;
    // Every latest result of the session.
    virtual bool uploadBoardResults(const QString& guid) = 0;
    virtual bool uploadHandRecords(const QString& guid) = 0;
    // The double-dummy analysis of the session's deals that have none yet.
    virtual void analyseMissingBoards(const QString& guid) = 0;
    virtual bool uploadBoardAnalysis(const QString& guid) = 0;
    // The session's rankings, scored anew from the open session database.
    virtual QVariantList sessionRankings(const QString& guid) = 0;
    virtual AppRequestOutcome updateSessionRankings(const QString& clubNumber,
                                                    const QString& password, const QString& guid,
                                                    const QVariantList& rankings) = 0;
    virtual QVariantList boardPercentages(const QString& guid) = 0;
    virtual bool updateBoardPercentages(const QString& clubNumber, const QString& password,
                                        const QString& guid, const QVariantList& percentages) = 0;
    // Closes the session on the app server.
    virtual void finishAppSessions(const QString& guid) = 0;
};

struct SessionsDialogServices {
    // The manual upload; without it the upload controls stay disabled.
    AppUploadServices* upload = nullptr;
    // Rebuilds the section table, whose entries take `ShowInApp` from their session.
    std::function<void()> loadSectionTable;
};

class frmSessionDetails : public QDialog {
    Q_OBJECT
public:
    explicit frmSessionDetails(SessionsDialogServices services, QWidget* owner = nullptr);

    // Set by the opener before the dialog is shown: the short form for a new session, whose
    // name also becomes the setting `GameName`. Cleared when the dialog closes.
    bool pubShowAtNewSession = false;

    // Every item's ID, name, date and time, each followed by ",", then "True" or "False" for its
    // check and "/".
    QString BuildSessionSummary() const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class FillScope;
    enum class Column { ShowInApp = 0, Name = 1, Date = 2, Time = 3 };

    void load();
    void loadSessions();
    void itemSelected(QTreeWidgetItem* item);
    QTreeWidgetItem* selectedItem() const;
    int16_t sessionId(const QTreeWidgetItem* item) const;
    void EnableUploadControls(bool enable);
    void writeAppLog(const QString& event, bool sessionStart) const;

    void nameChanged(const QString& text);
    void dateChanged(const QString& text);
    void timeChanged(const QString& text);
    void leaveName();
    void leaveDate();
    void leaveTime();
    // Writes one field of the selected row; on failure shows why and puts the stored value back.
    void writeField(const QString& field, const QVariant& value);
    // The same for a date or time entry, invalid (a null QVariant) when it was none.
    void writeEntry(const QString& field, const QVariant& value);
    void restoreField(const QString& field);

    void showInAppClicked();
    void itemChanged(QTreeWidgetItem* item, int column);
    void applyShowInApp(QTreeWidgetItem* item, bool shown);

    void upload();
    void uploadParts(const QString& guid);
    void uploadRankings(const QString& guid, const QString& club, const QString& password);

    SessionsDialogServices m_services;
    bool m_filling = false;
    bool m_loaded = false;

    QTreeWidget* m_list;
    QLabel* m_nameLabel;
    QLabel* m_dateLabel;
    QLabel* m_timeLabel;
    QLineEdit* m_name;
    QLineEdit* m_date;
    QLineEdit* m_time;
    QCheckBox* m_showInApp;
    QGroupBox* m_manualUpload;
    QList<QCheckBox*> m_uploadDetails;
    QPushButton* m_upload;
    QPushButton* m_close;
};

} // namespace tally
