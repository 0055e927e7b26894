/*
 * Keeps the report dialog's choices as text in the settings store, and wraps the file dialog and
 * path splitting around it. An export format is spread over five Boolean values, one per format
 * key: saving rewrites them together, and reading collapses them to a single choice. No function
 * holds a value between calls, so each getter asks the store again.
 */
#include "reports/ReportSettings.h"

#include "common/FileHelpers.h"
#include "platform/Error.h"
#include "platform/FileDialogs.h"
#include "platform/Paths.h"
#include "platform/PromptService.h"
#include "platform/SettingsStore.h"
#include "platform/VbHelpers.h"

#include <QFileInfo>
#include <array>

namespace tally {

namespace {

const QString kApp = QStringLiteral("TCS");
const QString kOptions = QStringLiteral("CrystalReports Options");

struct FormatKey {
    ExportChoice choice;
    const char* key;
};
// In the order they are written.
constexpr std::array<FormatKey, 5> kFormatKeys = {{{ExportChoice::Pdf, "pdf"},
                                                   {ExportChoice::Word, "doc"},
                                                   {ExportChoice::Excel, "xls"},
                                                   {ExportChoice::Html, "html"},
                                                   {ExportChoice::Other, "overig"}}};

// A Boolean text as the settings hold it ("True", "False", or a number); any other text, which
// only an outside edit can leave, reads False.
bool readBoolean(const QString& key, bool defaultValue) {
    // The default is passed as text, so a missing key goes through the same parsing as a stored
    // one.
    const QString text = SettingsStore::get(kApp, kOptions, key, BoolText(defaultValue)).trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    // A number counts as True unless it is zero: "-1" and "1" read True, "0" reads False, and
    // "abc" fails the conversion and reads False.
    bool number = false;
    const double value = text.toDouble(&number);
    return number && value != 0;
}

bool isOn(const QString& key) {
    // The comparison is case-sensitive, unlike the one in readBoolean: "Ja" counts as off.
    return SettingsStore::get(kApp, QStringLiteral("Options"), key, QStringLiteral("ja")) ==
           QLatin1String("ja");
}

} // namespace

QString GetReportExportFolder(const QString& defaultValue) {
    return SettingsStore::get(kApp, kOptions, QStringLiteral("ExportFolder"), defaultValue);
}

bool GetPrintPreviewOption() {
    return isOn(QStringLiteral("PrintPreview"));
}

bool GetShowPrinterOptions() {
    return isOn(QStringLiteral("ShowPrinterOptions"));
}

ExportChoice ReadExportChoice() {
    // Only "pdf" defaults to True, so a store that holds "doc" as True but has no "pdf" still
    // gives PDF. With both "html" and "xls" True, Html wins, although kFormatKeys lists Excel
    // first.
    for (const char* key : {"pdf", "doc", "html", "xls", "overig"})
        if (readBoolean(QLatin1String(key), QLatin1String(key) == QLatin1String("pdf")))
            for (const FormatKey& format : kFormatKeys)
                if (qstrcmp(format.key, key) == 0)
                    return format.choice;
    return ExportChoice::Pdf;
}

void SaveExportChoice(ExportChoice choice) {
    // The False values matter as much as the True one: a "pdf" left True would win over any format
    // saved after it.
    for (const FormatKey& format : kFormatKeys)
        SettingsStore::save(kApp, kOptions, QLatin1String(format.key),
                            BoolText(format.choice == choice));
}

bool ReadNewPagePerSection() {
    return readBoolean(QStringLiteral("pagineren"), false);
}

void SaveNewPagePerSection(bool newPage) {
    SettingsStore::save(kApp, kOptions, QStringLiteral("pagineren"), BoolText(newPage));
}

QString ReadLastReport(const QString& section, const QString& subsection) {
    // The two names are joined without a separator; SaveLastReport must build its key the same
    // way.
    return SettingsStore::get(kApp, QStringLiteral("LastReport"), section + subsection);
}

void SaveLastReport(const QString& section, const QString& subsection, const QString& fileName) {
    SettingsStore::save(kApp, QStringLiteral("LastReport"), section + subsection, fileName);
}

QString ShowReportFileDialog(const QString& filter, const QString& initialFolder,
                             const QString& fileName, int flags, const QString& title,
                             bool openDialog, const QString& defaultExtension) {
    try {
        FileRequest request;
        request.caption = title;
        request.folder = initialFolder;
        request.fileName = fileName;
        request.filter = filter;
        // Each flag is tested as a bit, so 0x1002 sets both conditions and other bits have no
        // effect.
        request.mustExist = (flags & FileDialogFlag::FileMustExist) != 0;
        request.confirmOverwrite = (flags & FileDialogFlag::OverwritePrompt) != 0;
        PromptService& prompts = PromptService::current();
        const QString chosen = openDialog ? prompts.openFile(request) : prompts.saveFile(request);
        if (chosen.isEmpty() || GetFolderOfPath(chosen).isEmpty())
            return {};
        return WithDefaultExtension(chosen, defaultExtension);
    } catch (const std::exception&) {
        // A failing dialog looks like a cancelled one to the caller.
        return {};
    }
}

QString GetFolderOfPath(const QString& path) {
    // The result has forward slashes whatever the input had: "C:\Reports\a.pdf" gives
    // "C:/Reports", "/a.pdf" gives "/" and "a.pdf" gives an empty text.
    const QString normal = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = normal.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : normal.left(slash);
}

QString GetAppPath() {
    return ProgramFolder();
}

} // namespace tally
