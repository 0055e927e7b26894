/*
 * Lets the user choose deal files, one for all sections or one per section, and stores them
 * through the reader that fits each file's extension. Row 0 of m_rows holds the shared file and
 * the rows from 1 on hold the sections in ID order; building, enabling, browsing and importing all
 * rely on that numbering. A click on the import button leads through importFiles to importRun,
 * which reads the files, asks once about the ticked follow-ups and runs them in a fixed order:
 * analysis, app upload, base station. The follow-ups are passed in as functions, so the dialog
 * itself knows nothing of how they work.
 */
#include "handrecords/ImportFilesDialog.h"

#include "common/DialogHelpers.h"
#include "common/FileHelpers.h"
#include "common/SectionAppFlags.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "handrecords/CsvReader.h"
#include "handrecords/DealAnalysis.h"
#include "handrecords/FixedLengthReaders.h"
#include "handrecords/HandRecordSender.h"
#include "handrecords/PbnReader.h"
#include "link/LinkState.h"
#include "platform/Error.h"
#include "platform/PromptService.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>

namespace tally {

namespace {

// Counts section rows only; the shared row 0 is left out of the comparison.
constexpr int kRowsWithoutScrollBar = 6;
const QString kCr = QStringLiteral("\r");

// Does nothing when asked to upload, so the step can be called without a real upload behind it and
// ends without a message.
class NoAppUpload final : public HandRecordAppUpload {
public:
    void uploadDealsAndAnalyses(QWidget*) override {}
};

// The file dialog's filter, the last extension used first.
QString ImportFilter(const QString& lastExtension) {
    // Builds a description and a pattern parted by a bar, as in "Swedish BRI file (*.bri)|*.bri".
    // The finished filter joins five such pairs with more bars.
    const auto entry = [](const QString& description, const char* extension) {
        const QString ext = QLatin1String(extension);
        return description + QStringLiteral(" (*.") + ext + QStringLiteral(")|*.") + ext;
    };
    const QString pbn = entry(GetText(1606), "pbn");
    const QString dup = entry(GetText(1607), "dup");
    const QString csv = entry(GetText(1656), "csv");
    const QString bri = entry(QStringLiteral("Swedish BRI file"), "bri");
    const QString dge = entry(QStringLiteral("Swedish DGE file"), "dge");
    // Lower case makes a remembered "PBN" and "pbn" alike. An empty or unknown extension falls to
    // the last branch, which puts pbn first.
    const QString last = lastExtension.toLower();
    QStringList order;
    if (last == QLatin1String("dge"))
        order = {dge, bri, pbn, dup, csv};
    else if (last == QLatin1String("bri"))
        order = {bri, dge, pbn, dup, csv};
    else if (last == QLatin1String("dup"))
        order = {dup, pbn, csv, bri, dge};
    else if (last == QLatin1String("csv"))
        order = {csv, pbn, dup, bri, dge};
    else
        order = {pbn, dup, csv, bri, dge};
    return order.join(QLatin1Char('|'));
}

} // namespace

HandRecordAppUpload& HandRecordAppUpload::fallback() {
    static NoAppUpload none;
    return none;
}

// The message AnalyseHandRecords fills is dropped here. The upload service is looked up when the
// step runs, not when this object is made, so one installed in between is still found.
ImportFollowUps ImportFollowUps::program() {
    return {[] {
                QString message;
                AnalyseHandRecords(message);
            },
            [](QWidget* owner) { HandRecordAppUpload::current().uploadDealsAndAnalyses(owner); },
            [](const QString& sections) { SendHandRecordsForSections(sections, true); }};
}

// The rows must exist before the mode is set, and the signals must be connected before the boxes
// get their starting ticks, because those ticks rely on the handlers to adjust the other controls.
frmImportFiles::frmImportFiles(ImportFollowUps followUps, QWidget* owner)
    : QDialog(owner), m_followUps(std::move(followUps)) {
    setObjectName(QStringLiteral("frmImportFiles"));
    setWindowTitle(RemoveAccelerator(GetText(1616)));

    auto* tab = new QTabBar(this);
    tab->setObjectName(QStringLiteral("tabImportFiles"));
    tab->addTab(QStringLiteral("DUP/PBN/CSV/BRI/DGE"));
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraImportFiles"));

    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("picScroll"));
    auto* rows = new QGridLayout(panel);
    m_oneFile = new QRadioButton(GetText(1613), panel);
    m_oneFile->setObjectName(QStringLiteral("optOneFileForAllSections"));
    m_filePerSection = new QRadioButton(GetText(1614), panel);
    m_filePerSection->setObjectName(QStringLiteral("optSpecifyFileForEachSection"));
    rows->addWidget(m_oneFile, 0, 0, 1, 3);
    // The shared row has to be added first to get index 0. Its section number 0 is never handed to
    // a reader.
    addRow(0, QStringLiteral("A"), 0, panel);
    rows->addWidget(m_filePerSection, 2, 0, 1, 3);

    db::Recordset sections = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "ID", "Letter" FROM "Section" ORDER BY "ID")"));
    bool anyInApp = false;
    for (int index = 1; !sections.eof(); sections.moveNext(), ++index) {
        const int section = sections["ID"].toInt32();
        // Each number is followed by a comma, as in "1,2,3,", the form SendHandRecordsForSections
        // takes apart. The list holds all sections, whichever of them get a file.
        m_sectionList += QString::number(section) + QLatin1Char(',');
        addRow(index, sections["Letter"].toText(), section, panel);
        // Numbers outside 1 to 78 are not looked up. One section shown in the app is enough to
        // offer the upload, and no further lookups are made after it.
        if (section >= 1 && section <= 78)
            anyInApp = anyInApp || SectionAppFlags::current().showInApp(section);
    }
    rows->setRowStretch(int(m_rows.size()) + 2, 1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("picBack"));
    m_scroll->setWidget(panel);
    m_scroll->setWidgetResizable(true);
    m_scroll->verticalScrollBar()->setObjectName(QStringLiteral("VScroll2"));
    // Row 0 is subtracted: six sections show no scroll bar, seven show one.
    m_scroll->setVerticalScrollBarPolicy(int(m_rows.size()) - 1 > kRowsWithoutScrollBar
                                             ? Qt::ScrollBarAlwaysOn
                                             : Qt::ScrollBarAlwaysOff);

    m_analyse = new QCheckBox(GetText(1655), frame);
    m_analyse->setObjectName(QStringLiteral("chkAnalyse"));
    m_analyse->setChecked(true);
    m_uploadToApp = new QCheckBox(GetText(1653), frame);
    m_uploadToApp->setObjectName(QStringLiteral("chkUploadToApp"));
    m_uploadToApp->setEnabled(false);
    m_tm2Upload = new QCheckBox(GetText(1654), frame);
    m_tm2Upload->setObjectName(QStringLiteral("chkTM2upload"));
    m_tm2Upload->setEnabled(false);
    m_import = new QPushButton(GetText(31), frame);
    m_import->setObjectName(QStringLiteral("cmdImportFiles"));
    auto* close = new QPushButton(GetText(3), this);
    close->setObjectName(QStringLiteral("cmdClose"));

    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(m_scroll, 1);
    frameLayout->addWidget(m_analyse);
    frameLayout->addWidget(m_uploadToApp);
    frameLayout->addWidget(m_tm2Upload);
    frameLayout->addWidget(m_import, 0, Qt::AlignRight);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tab);
    layout->addWidget(frame, 1);
    layout->addWidget(close, 0, Qt::AlignRight);

    // The two radio buttons share a parent and exclude each other, so the signal of this one
    // covers a change in either direction.
    connect(m_oneFile, &QRadioButton::toggled, this, [this] { showMode(); });
    connect(m_uploadToApp, &QCheckBox::toggled, this, [this](bool ticked) {
        // Deals go to the app with their analysis.
        if (ticked)
            m_analyse->setChecked(true);
        // While the upload is ticked the analysis cannot be unticked. Unticking the upload frees
        // the box but leaves its tick.
        m_analyse->setEnabled(!ticked);
    });
    connect(m_import, &QPushButton::clicked, this, [this] { importFiles(); });
    connect(close, &QPushButton::clicked, this, [this] { reject(); });

    m_oneFile->setChecked(true);
    showMode();
    // Ticking the box here runs the handler above, which also ticks and locks the analysis.
    if (GetAppPublication() && anyInApp) {
        m_uploadToApp->setEnabled(true);
        m_uploadToApp->setChecked(true);
    }
    // The box starts with the remembered choice only when it can be used; otherwise it stays
    // unticked and disabled, and done() then leaves the setting alone.
    if (StationLink.ServerFound && StationLink.PacketMode == 1) {
        m_tm2Upload->setEnabled(true);
        m_tm2Upload->setChecked(GetAutoUploadHandrecordToTM2());
    }
}

// Rows must be added in the order 0, 1, 2 and so on: the index is caught by the browse button's
// handler and later used as the position in m_rows. It also ends the object names, as in
// txtSelectImportFile_2.
void frmImportFiles::addRow(int index, const QString& letter, int section, QWidget* panel) {
    auto* grid = static_cast<QGridLayout*>(panel->layout());
    const QString suffix = QLatin1Char('_') + QString::number(index);
    Row row;
    row.section = section;
    row.label = new QLabel(letter, panel);
    row.label->setObjectName(QStringLiteral("lblSection") + suffix);
    row.label->setVisible(index > 0);
    row.file = new QLineEdit(panel);
    row.file->setObjectName(QStringLiteral("txtSelectImportFile") + suffix);
    row.browse = new QPushButton(QStringLiteral("..."), panel);
    row.browse->setObjectName(QStringLiteral("cmdSelectImportFile") + suffix);
    const int line = index == 0 ? 1 : index + 2;
    grid->addWidget(row.label, line, 0);
    grid->addWidget(row.file, line, 1);
    grid->addWidget(row.browse, line, 2);
    connect(row.browse, &QPushButton::clicked, this, [this, index] { browse(index); });
    m_rows.push_back(row);
}

void frmImportFiles::showMode() {
    const bool one = m_oneFile->isChecked();
    for (size_t index = 0; index < m_rows.size(); ++index) {
        // With one file for all, row 0 alone is enabled; otherwise every row but row 0. The paths
        // in disabled rows are kept, so switching back and forth loses nothing.
        const bool enabled = (index == 0) == one;
        m_rows[index].label->setEnabled(enabled);
        m_rows[index].file->setEnabled(enabled);
        m_rows[index].browse->setEnabled(enabled);
    }
}

void frmImportFiles::browse(int row) {
    const QString path = ShowFileDialog(ImportFilter(GetImportFileExtension()),
                                        GetImportFileLocation(), QString(), 4, GetText(1615), true);
    // A cancelled dialog gives an empty path: the row keeps its text and the remembered extension
    // and folder stay as they are.
    if (path.isEmpty())
        return;
    m_rows[size_t(row)].file->setText(path);
    // The extension decides which file type ImportFilter lists first next time; the folder is
    // where the next file dialog starts.
    RememberSetting(SettingKeys::ImportFileExtension, GetFileExtension(path),
                    QStringLiteral("frmImportFiles.cmdSelectImportFile"));
    RememberSetting(SettingKeys::ImportFileLocation, GetParentFolder(path),
                    QStringLiteral("frmImportFiles.cmdSelectImportFile"));
}

// Gives false for an unknown extension and leaves `reader` untouched, so it may be called only
// after a true result. The readers fail in different ways: ImportDUPFile raises, while
// ImportBRIFile and ImportDGEFile show their own box and give false.
bool frmImportFiles::readerFor(const QString& extension,
                               std::function<bool(int, const QString&)>& reader) {
    const QString ext = extension.toLower();
    if (ext == QLatin1String("dup"))
        reader = ImportDUPFile;
    else if (ext == QLatin1String("bri"))
        reader = ImportBRIFile;
    else if (ext == QLatin1String("dge"))
        reader = ImportDGEFile;
    else if (ext == QLatin1String("pbn"))
        reader = ImportPBNFile;
    else if (ext == QLatin1String("csv"))
        reader = ImportCSVFile;
    else
        return false;
    return true;
}

// Catches what importRun lets through, such as the error of a failed DUP import, since an
// exception must not leave a handler called by Qt's event loop. The sections after the failed one
// are then not read, while those stored before it remain, each import being its own transaction.
void frmImportFiles::importFiles() {
    try {
        importRun();
    } catch (const TmError& error) {
        MsgBox(QStringLiteral("Error ") + QString::number(error.number()) + QStringLiteral(" (") +
               error.description() +
               QStringLiteral(") in procedure cmdImportFiles_Click of Form frmImportFiles"));
    }
}

void frmImportFiles::importRun() {
    const bool one = m_oneFile->isChecked();
    bool imported = false;
    QString lastFile;
    // Starts at 1 because row 0 stands for no section. With one file for all, that file is read
    // anew for each section.
    for (size_t index = 1; index < m_rows.size(); ++index) {
        lastFile = (one ? m_rows[0] : m_rows[index]).file->text();
        // Met on the first pass, so nothing has been stored when this message appears, and the
        // dialog stays open for a choice.
        if (one && lastFile.isEmpty()) {
            MsgBox(GetText(1134), PromptButtons::Ok, PromptIcon::Exclamation);
            return;
        }
        // A section without a file is passed over silently and keeps the deals it has.
        if (lastFile.isEmpty())
            continue;
        std::function<bool(int, const QString&)> reader;
        if (!readerFor(GetFileExtension(lastFile), reader)) {
            MsgBox(GetText(1162), PromptButtons::Ok, PromptIcon::Exclamation);
            imported = false;
            continue;
        }
        if (reader(m_rows[index].section, lastFile))
            imported = true;
    }
    // With nothing imported there is nothing to follow up; the dialog stays open so that another
    // file can be chosen.
    if (!imported)
        return;

    QString summary = GetText(one ? 1135 : 1136);
    summary.replace(QStringLiteral("%f"), GetFileExtension(lastFile).toUpper());
    const bool analyse = m_analyse->isChecked();
    const bool toApp = m_uploadToApp->isChecked();
    const bool toBaseStation = m_tm2Upload->isChecked();
    // With no follow-up ticked there is nothing to ask: the summary alone is shown and the dialog
    // closes.
    if (!analyse && !toApp && !toBaseStation) {
        MsgBox(summary, PromptButtons::Ok, PromptIcon::Information);
        accept();
        return;
    }
    QString question = summary + kCr + kCr + GetText(1147) + kCr;
    if (analyse)
        question += kCr + QStringLiteral("- ") + GetText(1148);
    if (toApp)
        question += kCr + QStringLiteral("- ") + GetText(1149);
    if (toBaseStation)
        question += kCr + QStringLiteral("- ") + GetText(1150);
    question += kCr + kCr + GetText(1151);
    // Any answer but Yes skips the follow-ups and leaves the dialog open; the imported deals stay
    // stored.
    if (MsgBox(question, PromptButtons::YesNo, PromptIcon::Information) != PromptResult::Yes)
        return;
    hide();
    // The analysis has to come first: the upload takes the analyses along, and SendHandRecords
    // adds trick bytes only for deals whose evaluation row exists by then.
    if (analyse || toApp)
        m_followUps.analyse();
    if (toApp)
        m_followUps.uploadToApp(FindMainForm());
    // Goes to all sections of the session, not just those imported now; a section without deals
    // gets a line saying so in the report.
    if (toBaseStation)
        m_followUps.sendToBaseStation(m_sectionList);
    accept();
}

// accept() and reject() both end here, so the choice is remembered however the dialog is closed,
// also when nothing was imported.
void frmImportFiles::done(int result) {
    // A box that could not be ticked says nothing about the director's choice.
    if (m_tm2Upload->isEnabled())
        RememberSetting(SettingKeys::AutoUploadHandrecordToTM2, m_tm2Upload->isChecked(),
                        QStringLiteral("frmImportFiles.Form_Unload"));
    QDialog::done(result);
}

} // namespace tally
