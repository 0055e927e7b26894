/*
 * Builds a report from a layout path in three stages: open the layout with the shared parameters,
 * apply the paper orientation, then offer each value from ReportParameters. Failing to open the
 * layout ends the work with an error, while a refused orientation is only logged. The values are
 * read from the public fields at the moment of creation, so the option panel's changes must be
 * made before GetReport or CreateReport is called.
 */
#include "reports/CRTeamsSessionHandler.h"

#include "common/Log.h"
#include "common/Texts.h"
#include "platform/Error.h"
#include "reports/Report.h"
#include "reports/ReportErrors.h"

namespace tally {

std::shared_ptr<Report> CRTeamsSessionHandler::GetReport(const QString& strFullPath) {
    // Remembered in the field, so a later CreateReport opens the same layout again.
    ReportFullPath = strFullPath;
    return CreateReport();
}

QList<NamedParameter> CRTeamsSessionHandler::ReportParameters() const {
    // The two IDs are wrapped as qint16, so the variants hold 16-bit integers rather than int.
    QList<NamedParameter> parameters = {
        {QStringLiteral("Uitslag"), OneGroupSelected ? QStringLiteral("TI") : QStringLiteral("UG")},
        {QStringLiteral("LijnID"), QVariant::fromValue<qint16>(SectionId)},
        {QStringLiteral("TISection"), QVariant::fromValue<qint16>(TISection)},
    };
    if (!SpelverdelingTitel.isEmpty())
        parameters.append({QStringLiteral("Titel"), SpelverdelingTitel});
    struct Caption {
        const char* name;
        int textId; // 0: the same text in every language
    };
    // Only the names and text numbers are static; the texts are fetched anew on each call.
    // "KWNiemand" has number 0 and so gets "-" without a lookup.
    static const Caption kCaptions[] = {
        {"TitelRapport", 1601}, {"KTBoer", 436},  {"KTVrouw", 437},   {"KTKoning", 438},
        {"KTAas", 439},         {"WRNoord", 403}, {"WROost", 405},    {"WRZuid", 404},
        {"WRWest", 406},        {"Spel", 414},    {"KWNiemand", 0},   {"KWNoordZuid", 401},
        {"KWOostWest", 402},    {"KWAllen", 445}, {"SansAtout", 433}, {"Lijn", 417},
        {"Pagina", 1622},
    };
    for (const Caption& caption : kCaptions)
        parameters.append({QLatin1String(caption.name),
                           caption.textId ? GetText(caption.textId) : QStringLiteral("-")});
    return parameters;
}

std::shared_ptr<Report> CRTeamsSessionHandler::CreateReport() {
    std::shared_ptr<Report> report;
    try {
        // This call also offers the shared parameters, so they are set before the ones below.
        report = m_options.LoadReportWithCommonParameters(ReportFullPath);
    } catch (const TmError& error) {
        // A missing layout's error names its path already.
        const QString description =
            error.number() == ReportError::ReportNotFound
                ? error.description()
                : QStringLiteral("Error while reading report file at location: '%1'\r%2")
                      .arg(ReportFullPath, error.description());
        // The number is kept so that callers can still tell the cases apart; description and
        // source are replaced.
        throw TmError(error.number(), description,
                      QStringLiteral("Procedure: CreateReport, Module: Class Module "
                                     "CRTeamsSessionHandler"));
    }
    try {
        // The orientation starts at 0 in m_options, so a handler that was never given one passes 0
        // here.
        report->setPaperOrientation(m_options.PaperOrientation());
    } catch (const TmError& error) {
        // The layout's own orientation stands.
        WriteErrorLog(ErrorLogText(QStringLiteral("CRTeamsSessionHandler.CreateReport"), error));
    }
    // A layout takes only the parameters it declares, of the types it declares.
    for (const NamedParameter& parameter : ReportParameters())
        report->offerValue(parameter.name, parameter.value);
    return report;
}

} // namespace tally
