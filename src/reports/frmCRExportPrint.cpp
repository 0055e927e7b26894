/*
 * Shows the dialog in which a report layout is chosen and then printed or exported. Loading fills
 * the texts and the layout list once and makes a data source; setPrinterExporter brings in the
 * object that does the printing and applies the stored options to it. Clicks change that object,
 * and its change signal in turn sets the check boxes. Both action buttons use the current layout,
 * so loading must come before them, and the section names must be known before loading. Closing
 * stores the choices and removes the data source.
 */
#include "reports/frmCRExportPrint.h"

#include "common/DialogHelpers.h"
#include "common/FileHelpers.h"
#include "common/Log.h"
#include "common/SystemFolders.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "common/Util.h"
#include "database/OdbcDataSources.h"
#include "database/SaveSessionAs.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/Twips.h"
#include "reports/CRPrinterExporter.h"
#include "reports/CompetitieStandControl.h"
#include "reports/ICrystalExport.h"
#include "reports/PrinterDialog.h"
#include "reports/Report.h"
#include "reports/ReportErrors.h"
#include "reports/ReportSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace tally {

namespace {

struct LayoutEntry {
    int textId;
    const char* fileName;
};
// A caption bar of 19 pixels and borders of 4 above and below.
constexpr int kCaptionAndBordersTwips = 405;

// The rows of the layout list and m_fileNames follow this order, and the first entry is chosen
// when no earlier choice is found. The file name is also what is stored as the last layout, so
// renaming one loses that choice.
constexpr LayoutEntry kLayouts[] = {{2715, "HandRecords5x3.rpt"}, {2716, "HandRecords6x3.rpt"}};

// Each call makes a new exporter. Other leaves the switch and gets the exporter after it, the type
// cmdExport_Click tests for to skip the file dialog.
std::shared_ptr<ICrystalExport> exporterFor(ExportChoice choice) {
    switch (choice) {
    case ExportChoice::Pdf:
        return std::make_shared<CRAdobeReaderExporter>();
    case ExportChoice::Word:
        return std::make_shared<CRWordExporter>();
    case ExportChoice::Html:
        return std::make_shared<CRHTMLExporter>();
    case ExportChoice::Excel:
        return std::make_shared<CRExcelExporter>();
    case ExportChoice::Other:
        break;
    }
    return std::make_shared<CROtherExporter>();
}

QString sessionPath() {
    return OpenSession.SessionDatabase.isOpen() ? OpenSession.SessionDatabase.name() : QString();
}

} // namespace

// The five option buttons share frmExportPrint as their parent, which makes Qt treat them as one
// exclusive group. For the same reason the positions of everything inside it count from the group
// box, not from the dialog.
frmCRExportPrint::frmCRExportPrint(QWidget* parent)
    : QDialog(parent), Label2(new QLabel(this)), cboLayout(new QComboBox(this)),
      frmExportPrint(new QGroupBox(this)), optAdobe(new QRadioButton(frmExportPrint)),
      optWord(new QRadioButton(frmExportPrint)), optHTML(new QRadioButton(frmExportPrint)),
      optExcel(new QRadioButton(frmExportPrint)), optOverig(new QRadioButton(frmExportPrint)),
      chkAfdrukvoorbeeld(new QCheckBox(frmExportPrint)),
      chkPrinterDialoog(new QCheckBox(frmExportPrint)),
      cmdAfdrukken(new QPushButton(frmExportPrint)), cmdExport(new QPushButton(frmExportPrint)),
      cmdSluiten(new QPushButton(this)), cmdHelp(new QPushButton(this)),
      m_printerExporter(std::make_shared<CRPrinterExporter>()) {
    setObjectName(QStringLiteral("frmCRExportPrint"));
    const std::pair<QWidget*, const char*> names[] = {{Label2, "Label2"},
                                                      {cboLayout, "cboLayout"},
                                                      {frmExportPrint, "frmExportPrint"},
                                                      {optAdobe, "optAdobe"},
                                                      {optWord, "optWord"},
                                                      {optHTML, "optHTML"},
                                                      {optExcel, "optExcel"},
                                                      {optOverig, "optOverig"},
                                                      {chkAfdrukvoorbeeld, "chkAfdrukvoorbeeld"},
                                                      {chkPrinterDialoog, "chkPrinterDialoog"},
                                                      {cmdAfdrukken, "cmdAfdrukken"},
                                                      {cmdExport, "cmdExport"},
                                                      {cmdSluiten, "cmdSluiten"},
                                                      {cmdHelp, "cmdHelp"}};
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));

    resize(TwipsToPixels(4845), TwipsToPixels(3930));
    PlaceTwips(Label2, 240, 120, 4335, 255);
    // Its "&" marks the key that chooses the layout list.
    Label2->setBuddy(cboLayout);
    PlaceTwips(cboLayout, 240, 390, 4335, 315);
    PlaceTwips(frmExportPrint, 240, 840, 4335, 2355);
    PlaceTwips(optAdobe, 120, 270, 2535, 255);
    PlaceTwips(optWord, 120, 555, 2535, 255);
    PlaceTwips(optHTML, 120, 840, 2535, 255);
    PlaceTwips(optExcel, 120, 1125, 2535, 255);
    PlaceTwips(optOverig, 120, 1410, 2535, 255);
    PlaceTwips(chkAfdrukvoorbeeld, 120, 1725, 2535, 255);
    PlaceTwips(chkPrinterDialoog, 120, 1995, 2535, 255);
    PlaceTwips(cmdAfdrukken, 2895, 270, 1275, 375);
    PlaceTwips(cmdExport, 2895, 750, 1275, 375);
    PlaceTwips(cmdHelp, 240, 3375, 1275, 375);
    PlaceTwips(cmdSluiten, 3300, 3375, 1275, 375);
    cboLayout->setEditable(false);
    cmdAfdrukken->setDefault(true);
    cmdExport->setText(QStringLiteral("&Export"));
    cmdHelp->setText(QStringLiteral("Help"));
    cmdHelp->setEnabled(false);

    connect(cboLayout, &QComboBox::currentIndexChanged, this, &frmCRExportPrint::layoutChosen);
    // The signal is clicked and not toggled: it comes from the user only, so the setChecked calls
    // in propertyChanged do not write back to the exporter. The member is read at the time of the
    // click, so an exporter set later is reached without connecting again.
    connect(chkAfdrukvoorbeeld, &QCheckBox::clicked, this,
            [this](bool ticked) { m_printerExporter->setPrintPreviewRequested(ticked); });
    connect(chkPrinterDialoog, &QCheckBox::clicked, this,
            [this](bool ticked) { m_printerExporter->setPrinterDialogRequested(ticked); });
    const std::pair<QRadioButton*, ExportChoice> formats[] = {{optAdobe, ExportChoice::Pdf},
                                                              {optWord, ExportChoice::Word},
                                                              {optHTML, ExportChoice::Html},
                                                              {optExcel, ExportChoice::Excel},
                                                              {optOverig, ExportChoice::Other}};
    // The init-capture copies the format into the lambda; C++17 does not allow a structured
    // binding to be captured by its plain name.
    for (const auto& [option, choice] : formats)
        connect(option, &QRadioButton::clicked, this,
                [this, choice = choice] { chooseExporter(choice); });
    connect(cmdAfdrukken, &QPushButton::clicked, this, &frmCRExportPrint::cmdAfdrukken_Click);
    connect(cmdExport, &QPushButton::clicked, this, &frmCRExportPrint::cmdExport_Click);
    connect(cmdSluiten, &QPushButton::clicked, this, &QDialog::reject);
}

// A dialog destroyed without being closed goes the same way.
frmCRExportPrint::~frmCRExportPrint() {
    removeDataSource();
}

void frmCRExportPrint::removeDataSource() {
    if (!m_dataSourceMade)
        return;
    // Cleared before the attempt, so a removal that fails in done is not tried again by the
    // destructor.
    m_dataSourceMade = false;
    try {
        DsnManager().DeleteAccessDSN(kReportDataSourceName);
    } catch (const TmError& error) {
        // The error is logged and goes no further, because this also runs in the destructor, where
        // an escaping exception would end the program.
        WriteErrorLog(ErrorLogText(QStringLiteral("frmCRExportPrint.removeDataSource"), error));
    }
}

void frmCRExportPrint::SetReports(const QString& sSectionName, const QString& sSubSectionName) {
    // Both names must be in place before load, which looks up the last layout under them.
    m_sectionName = sSectionName;
    m_subSectionName = sSubSectionName;
    m_catalogue.Clear();
    load();
}

void frmCRExportPrint::load() {
    // Both SetReports and SetUserControl come here, and only the first call does the work. If
    // SetUserControl were called first, the last layout would be looked up under empty names.
    if (m_loaded)
        return;
    m_loaded = true;
    // The group box shows the same text with its "&" as a key mark; a window title would show the
    // character itself.
    setWindowTitle(RemoveAccelerator(GetText(1624)));
    Label2->setText(GetText(1623));
    frmExportPrint->setTitle(GetText(1624));
    optAdobe->setText(GetText(1625));
    optWord->setText(GetText(1626));
    optHTML->setText(GetText(1627));
    optExcel->setText(GetText(1628));
    optOverig->setText(GetText(1629));
    chkAfdrukvoorbeeld->setText(GetText(1630));
    chkPrinterDialoog->setText(GetText(1631));
    cmdAfdrukken->setText(GetText(19));
    cmdSluiten->setText(GetText(3));

    // Holds back currentIndexChanged until the end of this method. Otherwise the first addItem
    // would select row 0 and call layoutChosen while m_fileNames is still empty.
    const QSignalBlocker filling(cboLayout);
    m_fileNames.clear();
    for (const LayoutEntry& layout : kLayouts) {
        auto info = std::make_shared<CRReportInfo>();
        info->Description = GetText(layout.textId);
        info->fileName = QLatin1String(layout.fileName);
        cboLayout->addItem(info->Description);
        m_fileNames << info->fileName;
        m_catalogue.TryAdd(info);
    }
    // The layout is found by its file name, so a language change keeps the choice.
    const int last = m_fileNames.indexOf(ReadLastReport(m_sectionName, m_subSectionName), 0);
    // A name that is not in the list, or an empty one, gives -1 and so the first layout;
    // "HandRecords6x3.rpt" gives row 1.
    const int chosen = last < 0 ? 0 : last;
    cboLayout->setCurrentIndex(chosen);
    // Called directly, because the blocked combo box does not report the row just set. Without it
    // there would be no current layout until the user picked another row.
    layoutChosen(chosen);

    // The layouts of other report programs reach the session through this data source; ours
    // read the file themselves, so a data source that cannot be made only leaves a log line.
    m_dataSourceMade = true;
    // The flag is already set here, so a creation that fails halfway is still followed by a
    // removal.
    try {
        DsnManager().CreateAccessDSNForNotYetExistingDataBaseFile(kReportDataSourceName,
                                                                  sessionPath());
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(QStringLiteral("frmCRExportPrint.Load"), error));
    }
}

void frmCRExportPrint::layoutChosen(int index) {
    // An index outside the list, such as the -1 of a combo box without a selection, leaves the
    // current layout as it was.
    if (index >= 0 && index < m_fileNames.size())
        m_currentLayout = m_catalogue.Item(m_fileNames[index]);
}

void frmCRExportPrint::SetUserControl(const QString& sClassString,
                                      CRTeamsSessionHandler& CHandler) {
    load();
    std::unique_ptr<ReportOptionsControl> control = CreateReportOptionsControl(sClassString, this);
    control->SetViewModel(CHandler);
    // The measures count from the outer height, caption bar and borders included.
    const int heightBefore = PixelsToTwips(height()) + kCaptionAndBordersTwips;
    // The dialog grows by the control's height plus 130 twips, and the two bottom buttons move
    // down by the same amount to make room.
    const int growth = PixelsToTwips(control->height()) + 130;
    resize(width(), height() + TwipsToPixels(growth));
    for (QWidget* moved : {static_cast<QWidget*>(cmdHelp), static_cast<QWidget*>(cmdSluiten)})
        moved->move(moved->x(), moved->y() + TwipsToPixels(growth));
    // From the constructor's height of 3930 twips the top comes to 3930 + 405 - 870 = 3465, below
    // the group box, which ends at 840 + 2355 = 3195. The buttons move from 3375 to 3505 plus the
    // control's height, which leaves 40 twips under the control, apart from rounding to pixels.
    control->move(TwipsToPixels(240), TwipsToPixels(heightBefore - 870));
    control->show();
    m_optionsControl = control.release(); // owned by the dialog as its child
}

void frmCRExportPrint::setPrinterExporter(std::shared_ptr<CRPrinterExporter> printerExporter) {
    // The old exporter is shared and may live on elsewhere; once disconnected, its changes no
    // longer move the check boxes.
    if (m_printerExporter)
        m_printerExporter->disconnect(this);
    m_printerExporter = std::move(printerExporter);
    // Connected before the two options are set, because the stored values reach the check boxes
    // through propertyChanged.
    connect(m_printerExporter.get(), &CRPrinterExporter::PropertyChanged, this,
            &frmCRExportPrint::propertyChanged);
    m_printerExporter->setPrinterDialogRequested(GetShowPrinterOptions());
    m_printerExporter->setPrintPreviewRequested(GetPrintPreviewOption());
    const ExportChoice choice = ReadExportChoice();
    const std::pair<QRadioButton*, ExportChoice> formats[] = {{optAdobe, ExportChoice::Pdf},
                                                              {optWord, ExportChoice::Word},
                                                              {optHTML, ExportChoice::Html},
                                                              {optExcel, ExportChoice::Excel},
                                                              {optOverig, ExportChoice::Other}};
    for (const auto& [option, format] : formats)
        if (format == choice)
            option->setChecked(true);
    // setChecked does not emit clicked, so the exporter that belongs to the checked button has to
    // be set here.
    chooseExporter(choice);
}

void frmCRExportPrint::propertyChanged(const QString& name) {
    if (name == QLatin1String("PrinterDialogRequested")) {
        chkPrinterDialoog->setChecked(m_printerExporter->PrinterDialogRequested());
    } else if (name == QLatin1String("PrintPreviewRequested")) {
        const bool preview = m_printerExporter->PrintPreviewRequested();
        chkAfdrukvoorbeeld->setChecked(preview);
        // The printer dialog is asked for only when there is no preview, so its box is disabled
        // meanwhile. Its tick is kept and counts again once the preview is turned off.
        chkPrinterDialoog->setEnabled(!preview);
    }
}

void frmCRExportPrint::chooseExporter(ExportChoice choice) {
    m_printerExporter->setCrystalExporter(exporterFor(choice));
}

// Falls back to Pdf when no button is checked, as ReadExportChoice does when no key reads True.
ExportChoice frmCRExportPrint::checkedChoice() const {
    if (optWord->isChecked())
        return ExportChoice::Word;
    if (optHTML->isChecked())
        return ExportChoice::Html;
    if (optExcel->isChecked())
        return ExportChoice::Excel;
    if (optOverig->isChecked())
        return ExportChoice::Other;
    return ExportChoice::Pdf;
}

// Qt stacks override cursors, so each call with true needs exactly one with false, on the early
// returns too. The disabled buttons keep a second job from being started while one is running.
void frmCRExportPrint::setBusy(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    cmdAfdrukken->setEnabled(!busy);
    cmdExport->setEnabled(!busy);
}

// Callers end the busy state first, so that the message does not appear under a wait cursor. The
// two special cases must come before the general message, which would otherwise take them as well.
void frmCRExportPrint::reportFailure(const TmError& error, const QString& source) {
    // A document the printer did not take is the print error, as for every other print.
    if (dynamic_cast<const PrintJobFailed*>(&error)) {
        ShowPrintError(error);
        return;
    }
    // A missing layout is no failure of the program: no question whether to go on, but its
    // error number and path.
    if (error.number() == ReportError::ReportNotFound) {
        // The text reads as the message, a space, the error number, an empty line and then the
        // description.
        MessageRequest box;
        box.text = GetText(1044) + QLatin1Char(' ') + QString::number(error.number()) +
                   QStringLiteral("\r\r") + error.description();
        box.icon = PromptIcon::Critical;
        PromptService::current().message(box);
        return;
    }
    ShowErrorMessage(error.number(), error.description(), objectName(), source);
}

void frmCRExportPrint::cmdAfdrukken_Click() {
    int copies = 1;
    // With a preview, or with the printer dialog turned off, the user is not asked and one copy is
    // passed on.
    if (m_printerExporter->PrinterDialogRequested() &&
        !m_printerExporter->PrintPreviewRequested()) {
        // No value means the user cancelled. The return comes before setBusy, so there is nothing
        // to restore.
        const std::optional<int> chosen = PrinterDialog::current().choose(this);
        if (!chosen)
            return;
        copies = *chosen;
    }
    setBusy(true);
    try {
        m_printerExporter->PrintReport(*m_currentLayout, copies);
    } catch (const TmError& error) {
        // Ended here and not after the report, since reportFailure may open a message box that
        // waits for the user.
        setBusy(false);
        reportFailure(error, QStringLiteral("cmdPrint_Click"));
        return;
    }
    setBusy(false);
}

void frmCRExportPrint::cmdExport_Click() {
    const Util util;
    // The session's name without its extension, whatever that is, as the deal export names it.
    const QString sessionName = QFileInfo(sessionPath()).completeBaseName();
    const QString layoutName = util.RemoveExtension(m_currentLayout->fileName);
    // Borrowed from m_printerExporter; choosing another format replaces the exporter, so the
    // pointer must not be kept beyond this method.
    ICrystalExport* const exporter = m_printerExporter->CrystalExporter();
    // As the deal export does: the folder of the last export, else the session's own.
    QString startFolder = ExportStartFolder(GetReportExportFolder(QString()));
    if (startFolder.isEmpty())
        startFolder = SystemFoldersWrapper().MyDocuments();

    setBusy(true);
    QString fileName;
    // For CROtherExporter no file is asked for: the name stays empty and the export folder is left
    // as it was. The others get a filter built from their description and extension, ending in
    // "|*.pdf" for the extension "pdf", and a proposed name such as "Club - HandRecords5x3".
    if (!dynamic_cast<CROtherExporter*>(exporter)) {
        const QString chosen = ShowReportFileDialog(
            exporter->Description() + QStringLiteral("|*.") + exporter->Extension(), startFolder,
            sessionName + QStringLiteral(" - ") + layoutName, FileDialogFlag::OverwritePrompt,
            RemoveAccelerator(GetText(32)), false, exporter->Extension());
        // Empty stands for a cancelled dialog, a failed one and an answer without a folder alike;
        // in each case the export is dropped without a message.
        if (chosen.isEmpty()) {
            setBusy(false);
            return;
        }
        // The chosen path is passed on in two parts: "/exports/a.pdf" sets the folder "/exports"
        // and leaves "a.pdf" as the name for ExportReport.
        m_printerExporter->setExportFolder(GetFolderOfPath(chosen));
        fileName = GetFileNameFromPath(chosen);
    }
    try {
        m_printerExporter->ExportReport(*m_currentLayout, fileName, false);
    } catch (const TmError& error) {
        setBusy(false);
        reportFailure(error, QStringLiteral("cmdExport_Click"));
        return;
    }
    setBusy(false);
}

void frmCRExportPrint::done(int result) {
    // The Close button, Escape and the window's own close button all arrive here through reject.
    // The flag makes the saving and cleaning up happen once, even if done is called again.
    if (!m_unloaded) {
        m_unloaded = true;
        try {
            // There is no current layout if the dialog was never loaded; the stored one is then
            // left alone.
            if (m_currentLayout)
                SaveLastReport(m_sectionName, m_subSectionName, m_currentLayout->fileName);
            // Taken from the option buttons and not from the exporter, so it is what the user sees
            // checked. It is skipped if saving the layout raised an error.
            SaveExportChoice(checkedChoice());
        } catch (const TmError& error) {
            // Only the choices to offer next time are lost.
            WriteErrorLog(ErrorLogText(QStringLiteral("frmCRExportPrint.Unload"), error));
        }
        if (m_optionsControl)
            m_optionsControl->SaveOptions();
        // Clears the flag as well, so the destructor finds nothing left to remove.
        removeDataSource();
    }
    QDialog::done(result);
}

} // namespace tally
