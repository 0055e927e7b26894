#pragma once

#include <QWidget>

class QLabel;

namespace tally {

// The window shown while the program starts: what it does, its version and legal notice, the
// progress of the base-station search (`lblServerDetect`, written by the search), and in the
// concurrent instance a line that says so.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(bool concurrentInstance);

    QLabel* serverDetectLabel() const { return m_serverDetect; }

private:
    QLabel* m_serverDetect;
};

} // namespace tally
