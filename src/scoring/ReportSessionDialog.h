#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QPushButton;
class QTabBar;

namespace tally {

// How the session is reported while it is played: the live-ranking page and what it shows, and
// the automatic analysis of hand records; it can also analyse the hand records at once. It reads
// its two settings when it opens and writes them only on OK.
class frmReportSession : public QDialog {
    Q_OBJECT
public:
    // Runs the hand-record analysis; it fills the message on success and reports a failure
    // itself, leaving the message empty.
    using Analysis = std::function<void(QString& message)>;

    explicit frmReportSession(Analysis analyse, QWidget* owner = nullptr);

private:
    void enableLiveRankingOptions();
    void analyseNow();
    void save();

    Analysis m_analysis;
    QTabBar* m_tabs;
    QWidget* m_frames[2];
    QCheckBox* m_enableLiveRanking;
    QCheckBox* m_showNumberOfBoards;
    QCheckBox* m_showPercentages;
    QCheckBox* m_analyse;
    QPushButton* m_analyseNow;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace tally
