#pragma once

#include <QObject>

namespace tally {

struct MainWindowControls;

// The settings of the suspicious-contract check under the result views, and its "Check now"
// button. The controls only write the settings; the check reads them when it runs.
class SuspiciousContractPanel final : public QObject {
public:
    SuspiciousContractPanel(const MainWindowControls& controls, QObject* parent);

    void chkSuspiciousContract_Click(int index);
    void chkAutoCheckSuspiciousContracts_Click();
    // A threshold is written only when it is above 0; otherwise the stored one stays.
    void txtSuspiciousContracts_LostFocus(int index);
    void cmdRunCheckSuspiciousContracts_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const MainWindowControls& c;
};

} // namespace tally
