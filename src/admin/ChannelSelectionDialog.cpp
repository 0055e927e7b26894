/*
 * Lets the user pick a channel by its shown number while the base station works with a value
 * shifted by its region's offset. The constructor asks for region and firmware version once and
 * fills the list from the matching plan, with the base station's values as item data. Reading
 * looks the current value up in the list, and setting sends the chosen item's value, so both
 * depend on the region found at construction.
 */
#include "admin/ChannelSelectionDialog.h"

#include "admin/AdminForms.h"
#include "admin/ServerInformationView.h"
#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "link/CommandSet.h"
#include "link/ServerServices.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace tally {

namespace {} // namespace

// Shown number plus offset gives the base station's value: in region 2 channel 5 is 128 + 5 = 133,
// and the last one, 127, is 255. Region 5 depends on the protocol level: values 8 to 11 at level
// 1, 16 to 31 from level 2 on.
std::optional<ChannelPlan> ChannelPlanOf(int region, int protocolLevel) {
    switch (region) {
    case 1:
        return ChannelPlan{8, 0};
    case 2:
        return ChannelPlan{128, 128};
    case 3:
        return ChannelPlan{64, 192};
    case 4:
        return ChannelPlan{8, 193};
    case 5:
        if (protocolLevel == 1)
            return ChannelPlan{4, 8};
        if (protocolLevel >= 2)
            return ChannelPlan{16, 16};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

frmChannelSelection::frmChannelSelection(QWidget* owner)
    : QDialog(owner), m_channel(Named(new QLabel(this), "lblChannel")),
      m_channels(Named(new QComboBox(this), "cboChannel")),
      m_set(Named(new QPushButton(this), "cmdSet")), m_ok(Named(new QPushButton(this), "cmdOk")) {
    setObjectName(QStringLiteral("frmChannelSelection"));
    MarkAsBaseStationWindow(*this);
    setWindowTitle(RemoveAccelerator(GetText(216)));
    auto* frame = new QGroupBox(this);
    auto* label1 = Named(new QLabel(frame), "Label1");
    auto* label2 = Named(new QLabel(frame), "Label2");
    TagCaption(frame, 1406);
    TagCaption(label1, 1407);
    TagCaption(label2, 1408);
    TagCaption(m_set, 4);
    TagCaption(m_ok, 3);
    LocalizeControls(this);

    auto* grid = new QGridLayout(frame);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(m_channel, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(m_channels, 1, 1);
    grid->addWidget(m_set, 1, 2);
    auto* layout = new QGridLayout(this);
    layout->addWidget(frame, 0, 0, 1, 2);
    layout->addWidget(m_ok, 1, 1);

    // As designed, for a region without a plan.
    for (const char* item : {"0", "1", "2"})
        m_channels->addItem(QString::fromLatin1(item), 0);
    m_channels->setCurrentIndex(-1);
    connect(m_set, &QPushButton::clicked, this, &frmChannelSelection::setChannel);
    // Nothing is left to save on closing, since setChannel sends its change at once; the dialog
    // therefore ends as rejected.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::reject);

    const ServerValue region = GetServerRegion();
    // An unknown protocol level counts as 0, which leaves region 5 without a plan.
    const int level = GetServerFirmwareVersion().version.protocolLevel.value_or(0);
    if (const std::optional<ChannelPlan> plan = ChannelPlanOf(region.value, level)) {
        int itemData = plan->offset;
        FillNumberCombo(0, plan->count - 1, 1, m_channels, itemData);
        m_channels->setCurrentIndex(-1);
    }
}

bool frmChannelSelection::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        readCurrentChannel();
    return QDialog::event(event);
}

void frmChannelSelection::readCurrentChannel() {
    const ChannelRegion current = ChannelRegionCommand(true);
    if (current.failed()) {
        MsgBox(GetText(1014), PromptButtons::Ok, PromptIcon::Exclamation);
        m_channel->setText(QStringLiteral("?"));
        return;
    }
    int channel = current.channel;
    int region = current.region;
    const int shown = ConvertChannelForRegion(channel, region, true);
    // A value outside the region's plan has no item: it is not shown as a channel it is not.
    const int item = m_channels->findData(channel);
    // Two ways to the item have to agree. Items run from 0 in steps of 1, so the row equals the
    // shown number: in region 3 row 5 holds 192 + 5 = 197. A region changed since the list was
    // filled can break the match, and then no item stays selected.
    if (item < 0 || item != shown) {
        m_channel->setText(QStringLiteral("?"));
        m_channels->setCurrentIndex(-1);
        return;
    }
    m_channel->setText(QString::number(shown));
    m_channels->setCurrentIndex(item);
}

void frmChannelSelection::setChannel() {
    if (m_channels->currentIndex() < 0) {
        MsgBox(GetText(1011), PromptButtons::Ok, PromptIcon::Exclamation);
        m_channels->setFocus();
        return;
    }
    const QString shown = QString::number(int(Val(m_channels->currentText())));
    // The item's data, not its text, goes to the base station.
    const int value = m_channels->currentData().toInt();
    const ChannelRegion reply = ChannelRegionCommand(false, value, -1);
    // Only response code 7 counts as done. After a failure or another code the label and the
    // server view are left as they were.
    if (reply.failed() || reply.responseCode != 7) {
        MsgBox(GetText(1013) + QStringLiteral("\r\r") + GetText(1044) + u' ' +
                   QString::number(reply.responseCode),
               PromptButtons::Ok, PromptIcon::Exclamation);
        return;
    }
    ServerInformationView::current().showChannel(shown);
    m_channel->setText(shown);
    WriteProgramLog(GetText(706) + u' ' + shown + u'.');
    MsgBox(GetText(1012), PromptButtons::Ok, PromptIcon::Information);
    m_ok->setFocus();
}

} // namespace tally
