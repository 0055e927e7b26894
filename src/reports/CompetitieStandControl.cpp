/*
 * Builds the option panel by name and ties its two inputs to a report handler. SetViewModel fills
 * the list from the handler, and from then on each choice or tick is written straight back to it,
 * so no separate apply step exists. Only the new-page choice is also stored as a setting, by
 * SaveOptions.
 */
#include "reports/CompetitieStandControl.h"

#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/Texts.h"
#include "platform/Error.h"
#include "platform/Twips.h"
#include "reports/CRTeamsSessionHandler.h"
#include "reports/ReportSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>

namespace tally {

// The name must match exactly, letter case included. The caller owns the panel, but Qt also
// deletes the children of a parent, so the panel must be destroyed or released before its parent
// is.
std::unique_ptr<ReportOptionsControl> CreateReportOptionsControl(const QString& sClassString,
                                                                 QWidget* parent) {
    if (sClassString == QLatin1String("WTCP.CompetitieStandControl"))
        return std::make_unique<CompetitieStandControl>(parent);
    throw TmError(ErrorNumber::CannotCreateObject,
                  QStringLiteral("No report option control is named %1.").arg(sClassString));
}

CompetitieStandControl::CompetitieStandControl(QWidget* parent)
    : ReportOptionsControl(parent), frmReportOption(new QGroupBox(this)),
      cboLijnen(new QComboBox(frmReportOption)), chkNewPage(new QCheckBox(frmReportOption)) {
    setObjectName(QStringLiteral("UserControl"));
    frmReportOption->setObjectName(QStringLiteral("frmReportOption"));
    cboLijnen->setObjectName(QStringLiteral("cboLijnen"));
    chkNewPage->setObjectName(QStringLiteral("chkNewPage"));
    resize(TwipsToPixels(4455), TwipsToPixels(1815));
    PlaceTwips(frmReportOption, 0, 0, 4335, 1695);
    PlaceTwips(cboLijnen, 240, 390, 2175, 315);
    PlaceTwips(chkNewPage, 240, 855, 3795, 495);
    // Connected before a handler exists, which is why both reactions test m_handler first.
    connect(cboLijnen, &QComboBox::currentIndexChanged, this,
            &CompetitieStandControl::sectionChosen);
    connect(chkNewPage, &QCheckBox::toggled, this, [this](bool ticked) {
        if (m_handler)
            m_handler->NewPage = ticked;
    });
}

void CompetitieStandControl::SetViewModel(CRTeamsSessionHandler& clsHandler) {
    // Only the address is kept, so the handler must outlive the panel's use of it.
    m_handler = &clsHandler;
    frmReportOption->setTitle(GetText(1632));
    // Adding the first item to an empty combo box makes it current and emits the signal;
    // unblocked, sectionChosen would overwrite SectionId before it is read below. The block lasts
    // until this method returns, so the selection is passed on by a direct call.
    const QSignalBlocker filling(cboLijnen);
    cboLijnen->clear();
    if (clsHandler.Sections.size() > 1)
        cboLijnen->addItem(GetText(2717), 0);
    for (const auto& [key, text] : clsHandler.Sections)
        cboLijnen->addItem(text, key.trimmed().toInt());
    // By position, as the list was always preselected; a position past the end picks the
    // first entry rather than none.
    int position = cboLijnen->count() == 1 ? 0 : clsHandler.SectionId;
    if (position < 0 || position >= cboLijnen->count())
        position = 0;
    cboLijnen->setCurrentIndex(position);
    // With sections 3 and 5 the list has three entries, and an incoming SectionId of 1 picks
    // section 3, so SectionId becomes 3. With no sections at all, the missing item data reads as
    // 0.
    sectionChosen(position);
    // Tested after sectionChosen, so it looks at the ID of the preselected entry, not at the
    // incoming position.
    chkNewPage->setEnabled(!clsHandler.OneGroupSelected && clsHandler.SectionId == 0);
    // A tick that changes here fires toggled, which carries the stored setting into the handler's
    // NewPage.
    chkNewPage->setChecked(ReadNewPagePerSection());
    chkNewPage->setText(GetText(1633));
}

void CompetitieStandControl::sectionChosen(int index) {
    // An index of -1 means no current entry and leaves SectionId as it was.
    if (m_handler && index >= 0)
        m_handler->SectionId = static_cast<int16_t>(cboLijnen->itemData(index).toInt());
}

void CompetitieStandControl::SaveOptions() {
    try {
        SaveNewPagePerSection(chkNewPage->isChecked());
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(QStringLiteral("CompetitieStandControl.SaveOptions"), error));
    }
}

} // namespace tally
