/*
 * Gathers the open session's sections into a handler and opens the modal print and export dialog
 * on it. One handler serves both as the option panel's model and as the exporter's report creator,
 * so what the user picks in the panel is what the next report is made from.
 */
#include "reports/CRResultReportsHelper.h"
#include "platform/PromptService.h"

#include "common/Log.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/LocaleFormats.h"
#include "reports/CRPrinterExporter.h"
#include "reports/CRTeamsSessionHandler.h"
#include "reports/frmCRExportPrint.h"

namespace tally {

void CRResultReportsHelper::ShowExportPrintForm(
    const QString& strSubSectionName, const std::shared_ptr<CRTeamsSessionHandler>& clsHandler,
    bool LoadOptionsControl) {
    frmCRExportPrint dialog;
    dialog.SetReports(Section, strSubSectionName);
    if (LoadOptionsControl)
        dialog.SetUserControl(QStringLiteral("WTCP.CompetitieStandControl"), *clsHandler);
    auto printerExporter = std::make_shared<CRPrinterExporter>();
    printerExporter->setReportCreator(clsHandler);
    dialog.setPrinterExporter(printerExporter);
    RunModal(dialog);
}

void PrintHandRecords() {
    const QDate today = Clock::current().now().date();
    auto handler = std::make_shared<CRTeamsSessionHandler>();
    handler->NewPage = false;
    // The option panel takes this as a list position: with several sections, position 0 is the
    // entry for all of them, so 1 preselects the first section.
    handler->SectionId = 1;
    handler->OneGroupSelected = false;
    handler->SpelverdelingTitel = GetText(1417) + QLatin1Char(' ') + ShortDateText(today);
    // Only reading the sections is covered; an error raised while the dialog is open goes on to
    // the caller.
    try {
        for (db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
                 QStringLiteral(R"(SELECT * FROM "Section" ORDER BY "ID" ASC)"));
             !rows.eof(); rows.moveNext()) {
            const auto id = static_cast<int16_t>(rows[QStringLiteral("ID")].toInt32());
            // The key is the ID behind one space, which the panel trims before turning it back
            // into a number.
            handler->Sections.append(
                {QLatin1Char(' ') + QString::number(id),
                 GetText(2701) + QLatin1Char(' ') + rows[QStringLiteral("Letter")].toText()});
            // Keeps the lowest ID, with 0 standing for none yet: IDs 3 and 5 leave 3. Without rows
            // it stays 0 and the dialog still opens.
            if (handler->TISection == 0 || id < handler->TISection)
                handler->TISection = id;
        }
    } catch (const TmError& error) {
        ShowErrorMessage(error.number(), error.description(), QStringLiteral("frmMain"),
                         QStringLiteral("PrintHandRecords"));
        return;
    }
    CRResultReportsHelper helper;
    helper.Section = QStringLiteral("Zitting");
    helper.ShowExportPrintForm(QStringLiteral("Spelverdelingen"), handler, true);
}

} // namespace tally
