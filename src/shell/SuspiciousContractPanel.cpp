/*
 * Ties the controls of the suspicious-contract check to handlers that store each change at once.
 * Check boxes save when toggled. Threshold boxes save when they lose the focus, which reaches the
 * panel through its event filter. The two key tables are read with the control's own index, so
 * they must keep the order of the control arrays. The button runs the check through the installed
 * views and then redraws the results.
 */
#include "shell/SuspiciousContractPanel.h"

#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace tally {

namespace {

// The key of each check box and each threshold box, by index.
constexpr const SettingKey* kCheckKeys[] = {&SettingKeys::SuspiciousContractTricksCheck,
                                            &SettingKeys::SuspiciousContractsDDCheck};
constexpr const SettingKey* kThresholdKeys[] = {&SettingKeys::SuspiciousContractTricksSuit,
                                                &SettingKeys::SuspiciousContractsTricksNT,
                                                &SettingKeys::SuspiciousContractsDDTricks};

} // namespace

// Both arguments are kept as references, so they must outlive the panel.
SuspiciousContractPanel::SuspiciousContractPanel(const MainWindowControls& controls,
                                                 const ShellServices& services)
    : c(controls), m_services(services) {
    for (int k = 0; k < 2; ++k) {
        // toggled also fires when code changes the box, so setting it after this point writes the
        // setting too.
        connect(c.chkSuspiciousContract[k], &QCheckBox::toggled, this,
                [this, k] { chkSuspiciousContract_Click(k); });
    }
    connect(c.chkAutoCheckSuspiciousContracts, &QCheckBox::toggled, this,
            &SuspiciousContractPanel::chkAutoCheckSuspiciousContracts_Click);
    for (QLineEdit* box : c.txtSuspiciousContracts) {
        InstallNumericKeyFilter(box, false, true);
        box->installEventFilter(this);
    }
    connect(c.cmdRunCheckSuspiciousContracts, &QPushButton::clicked, this,
            &SuspiciousContractPanel::cmdRunCheckSuspiciousContracts_Click);
}

void SuspiciousContractPanel::chkSuspiciousContract_Click(int index) {
    SaveSetting(*kCheckKeys[index], c.chkSuspiciousContract[index]->isChecked());
}

void SuspiciousContractPanel::chkAutoCheckSuspiciousContracts_Click() {
    SaveSetting(SettingKeys::SuspiciousContractsAutocheck,
                c.chkAutoCheckSuspiciousContracts->isChecked());
}

void SuspiciousContractPanel::txtSuspiciousContracts_LostFocus(int index) {
    const double value = Val(c.txtSuspiciousContracts[index]->text());
    // The cast below drops a fraction: 12.7 is stored as 12, while the box keeps its text.
    if (value > 0)
        SaveSetting(*kThresholdKeys[index], QString::number(static_cast<long long>(value)));
}

void SuspiciousContractPanel::cmdRunCheckSuspiciousContracts_Click() {
    // A failed check changed no flag; the director learns why in the error box.
    try {
        m_services.views->checkSuspiciousContracts(0);
    } catch (const TmError& error) {
        ShowErrorMessage(error, QStringLiteral("frmMain"));
    }
    // Reached after a TmError as well; any other exception leaves the method before the refresh.
    m_services.views->refreshResultDisplays();
}

bool SuspiciousContractPanel::eventFilter(QObject* watched, QEvent* event) {
    for (int index = 0; index < 3; ++index) {
        QLineEdit* box = c.txtSuspiciousContracts[index];
        if (watched != box)
            continue;
        // Selecting waits for the event loop, because the mouse press that gave the focus would
        // otherwise clear the selection. With the box as context, the call is dropped if the box
        // is gone.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, box, [box] { SelectAllText(box); });
        else if (event->type() == QEvent::FocusOut)
            txtSuspiciousContracts_LostFocus(index);
    }
    // The event goes on to the box, which needs it for its own focus handling.
    return false;
}

} // namespace tally
