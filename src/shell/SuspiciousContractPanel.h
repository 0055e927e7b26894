#pragma once

#include "shell/MainWindow.h"

#include <QObject>

namespace tally {

// The settings of the suspicious-contract check under the result views, and its "Check now"
// button. The controls only write the settings; the check reads them when it runs.
class SuspiciousContractPanel final : public QObject {
public:
    // `services`: the views that run the check and show its flags.
    SuspiciousContractPanel(const MainWindowControls& controls, const ShellServices& services);

    void chkSuspiciousContract_Click(int index);
    void chkAutoCheckSuspiciousContracts_Click();
    // A threshold is written only when it is above 0; otherwise the stored one stays.
    void txtSuspiciousContracts_LostFocus(int index);
    void cmdRunCheckSuspiciousContracts_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const MainWindowControls& c;
    const ShellServices& m_services;
};

} // namespace tally
