/*
 * Reads the base station's region at opening, lets the user send another one, and settles the
 * consequences when the dialog closes. List positions run from 0 and region numbers from 1, so
 * each step between them adds or subtracts one. The constructor records whether the region was
 * missing, setRegion records the last one accepted, and done compares the two, so the outcome
 * depends on what the base station accepted and not on the list's selection.
 */
#include "admin/RegionSelectionDialog.h"

#include "admin/AdminForms.h"
#include "admin/ServerInformationView.h"
#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "platform/PromptService.h"
#include "session/ReadPassServices.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace tally {

namespace {

// Regions are numbered 1 to 5, and the list is filled in that order. North America, region 2, is
// therefore at index 1.
constexpr int kRegions = 5;
constexpr int kNorthAmerica = 2;

} // namespace

frmRegionSelection::frmRegionSelection(QWidget* owner)
    : QDialog(owner), m_region(Named(new QLabel(this), "lblRegion")),
      m_regions(Named(new QComboBox(this), "cboRegion")),
      m_set(Named(new QPushButton(this), "cmdSet")), m_ok(Named(new QPushButton(this), "cmdOk")) {
    setObjectName(QStringLiteral("frmRegionSelection"));
    MarkAsBaseStationWindow(*this);
    setWindowTitle(RemoveAccelerator(GetText(217)));
    auto* frame = new QGroupBox(this);
    auto* label1 = Named(new QLabel(frame), "Label1");
    auto* label2 = Named(new QLabel(frame), "Label2");
    TagCaption(frame, 1403);
    TagCaption(label1, 1404);
    TagCaption(label2, 1405);
    TagCaption(m_set, 4);
    TagCaption(m_ok, 3);
    LocalizeControls(this);

    auto* grid = new QGridLayout(frame);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(m_region, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(m_regions, 1, 1);
    grid->addWidget(m_set, 1, 2);
    auto* layout = new QGridLayout(this);
    layout->addWidget(frame, 0, 0, 1, 2);
    layout->addWidget(m_ok, 1, 1);

    for (int region = 1; region <= kRegions; ++region)
        m_regions->addItem(GetRegionName(region));
    // A QComboBox selects its first item when it is filled. Clearing that keeps an unknown region
    // from looking like a choice and lets setRegion detect that nothing was picked.
    m_regions->setCurrentIndex(-1);
    connect(m_set, &QPushButton::clicked, this, &frmRegionSelection::setRegion);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::reject);

    const ServerValue region = GetServerRegion();
    // An unreadable region is not the same as none: m_noRegionAtOpen stays false, so closing the
    // dialog does not end the program.
    if (region.failed())
        return;
    if (region.value == 0) {
        m_noRegionAtOpen = true;
    } else if (region.value <= kRegions) {
        m_region->setText(GetRegionName(region.value));
        m_regions->setCurrentIndex(region.value - 1);
    }
}

// Sends the chosen region and, only once it is accepted, updates the information rows, the label
// and the log. It may run several times in one showing; the last accepted region counts.
void frmRegionSelection::setRegion() {
    if (m_regions->currentIndex() < 0) {
        MsgBox(GetText(1015), PromptButtons::Ok, PromptIcon::Exclamation);
        return;
    }
    int region = m_regions->currentIndex() + 1;
    int channel = 0;
    const int value = ConvertChannelForRegion(channel, region, false);
    const ChannelRegion reply = ChannelRegionCommand(false, value, region);
    // Code 7 is the only answer taken as success. After any other the label and m_regionSet keep
    // their former values.
    if (reply.failed() || reply.responseCode != 7) {
        MsgBox(GetText(1018) + u'\r' + GetText(1019) + QStringLiteral("\r\r") + GetText(1044) +
                   u' ' + QString::number(reply.responseCode),
               PromptButtons::Ok, PromptIcon::Exclamation);
        return;
    }
    const QString name = GetRegionName(region);
    MsgBox(GetText(1016) + u'\r' + GetText(1017), PromptButtons::Ok, PromptIcon::Information);
    ServerInformationView& rows = ServerInformationView::current();
    rows.showRegion(region);
    rows.showChannel(QStringLiteral("0"));
    m_region->setText(name);
    WriteProgramLog(GetText(704) + u' ' + name);
    WriteProgramLog(GetText(705));
    m_regionSet = region;
    m_ok->setFocus();
}

// The OK button, Escape and the window's close button all lead here through reject, so these
// checks need no copy elsewhere. The question about notation comes before QDialog::done, while the
// dialog is still open.
void frmRegionSelection::done(int result) {
    // Without a region the base station cannot work: the program ends.
    if (m_noRegionAtOpen && m_regionSet == 0)
        ProgramStatus.ProgramEnding = true;
    // The region that was set counts, whatever the list shows now.
    if (m_regionSet == kNorthAmerica)
        askForAmericanNotation();
    QDialog::done(result);
}

void frmRegionSelection::askForAmericanNotation() {
    if (MsgBox(GetText(1102), PromptButtons::YesNo, PromptIcon::Question, {}, 1) !=
        PromptResult::Yes)
        return;
    // The three settings are saved together, and only on Yes; any other answer leaves the present
    // notation alone. Open result displays are refreshed only when there is a session to show.
    SaveSetting(SettingKeys::ResultEntry, 2);
    SaveSetting(SettingKeys::ResultTPC, 2);
    SaveSetting(SettingKeys::EraseRecords, true);
    if (OpenSession.SessionOpen)
        ReadPassViews::current().refreshResultDisplays();
}

// True means that the dialog was shown, not that a region was set.
bool RegionSelectionWindow::show() {
    if (SkipUnanswerableWindow(QStringLiteral("The region window"),
                               QStringLiteral("the base station is used with the region it has")))
        return false;
    frmRegionSelection dialog(FindMainForm());
    RunModal(dialog);
    return true;
}

} // namespace tally
