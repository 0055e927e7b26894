#include "database/SaveSessionAs.h"

#include "platform/db/DaoError.h"

#include "common/DialogHelpers.h"
#include "common/FileHelpers.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileDialogs.h"
#include "platform/FileGate.h"
#include "platform/HeldFiles.h"
#include "platform/PromptService.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace tally {

namespace {

const QString kModule = QStringLiteral("modSessionFile");
// File dialog flags: hide the read-only box, and no overwrite question of the dialog's own,
// since these operations ask theirs.
constexpr int kFileDialogFlags = 4;

void storeFolder(const SettingKey& key, const QString& chosenPath) {
    const QString folder = GetParentFolder(chosenPath);
    if (!folder.isEmpty())
        RememberSetting(key, folder, QStringLiteral("StoreFolder"));
}

// True when another connection has the file open as a database: replacing the file under it
// would let it go on writing into the old one, and its write-ahead log could be replayed into
// the new one. A file that is not a database is not in use in that sense.
bool isDatabaseInUse(const QString& path) {
    try {
        db::Database probe =
            db::Database::openUnlessHeld(path, db::OpenOptions{db::OpenMode::Exclusive, 0});
        return false;
    } catch (const TmError& error) {
        return error.number() == ErrorNumber::FileInUse;
    }
}

// The overwrite question for an existing file, and the refusal of the open session file or of
// a database file that another program has open. The file itself is left where it is: the
// writer replaces it only once the new file is whole, so a failed or empty export keeps it.
bool confirmOverwrite(const QString& path) {
    if (!DoesFileExist(path))
        return true;
    if (MsgBox(GetText(1131), PromptButtons::YesNo, PromptIcon::Question) != PromptResult::Yes)
        return false;
    // A file of the program's own is refused before the probe of another program's use, whose
    // own open and close would drop the program's locks on it.
    if (!IsOpenSessionFile(path) && !IsHeldByThisProcess(path) && !isDatabaseInUse(path))
        return true;
    MsgBox(GetText(1132), PromptButtons::Ok, PromptIcon::Critical);
    return false;
}

// A consistent copy of the open database, written beside the target and renamed over it, so
// that the target is either the old file or the whole copy.
bool copySessionDatabase(const QString& target) {
    // Beside the target, within the longest path a database may have wherever the target is.
    QString temporary = target + QStringLiteral(".tmcopy");
    if (QFileInfo(temporary).absoluteFilePath().toUtf8().size() > db::Database::kLongestPath)
        temporary = QFileInfo(target).absolutePath() + QStringLiteral("/.tmcopy");
    RemoveFile(temporary); // left by an earlier save that was cut short
    try {
        OpenSession.SessionDatabase.copyTo(temporary);
    } catch (const TmError& error) {
        RemoveFile(temporary);
        LogSaveFileFailure(target, {error.number(), error.description()});
        return false;
    }
    // Nobody has the target open (asked before): a write-ahead log left beside it by a crash
    // must not be replayed into the copy.
    RemoveFile(target + QStringLiteral("-wal"));
    RemoveFile(target + QStringLiteral("-shm"));
    if (const auto renamed = RenameFile(temporary, target)) {
        const FileFailure failure = FileFailureOf(*renamed, target);
        RemoveFile(temporary);
        LogSaveFileFailure(target, failure);
        return false;
    }
    return true;
}

std::map<int16_t, QString> sectionLetters() {
    std::map<int16_t, QString> sections;
    db::Recordset rs = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT * FROM "Section" ORDER BY "ID")"));
    for (; !rs.eof(); rs.moveNext())
        sections[rs[QStringLiteral("ID")].toInt16()] = rs[QStringLiteral("Letter")].toText();
    return sections;
}

// Where the deal export's file dialog starts: the folder of the last export of the kind (the
// setting's default names none), else the session's own.
QString dealExportFolder(const SettingKey& key, const QString& stored) {
    return ExportStartFolder(
        SettingsStore::contains(kSettingsApp, QLatin1String(key.section), QLatin1String(key.key))
            ? stored
            : QString());
}

void exportDeals(int16_t kind, const DealFileExporterFactory& createExporter) {
    const bool pbn = kind == PbnDealFile;
    // The session's name without its extension, whatever that is.
    const QString proposed = QFileInfo(OpenSession.SessionDatabase.name()).completeBaseName();
    const QString typed = pbn ? ShowFileDialog(GetText(1606) + QStringLiteral(" (*.pbn)|*.pbn"),
                                               dealExportFolder(SettingKeys::PBNExportFileLocation,
                                                                GetPBNExportFileLocation()),
                                               proposed, kFileDialogFlags, GetText(1608), false)
                              : ShowFileDialog(GetText(1607) + QStringLiteral(" (*.dup)|*.dup"),
                                               dealExportFolder(SettingKeys::DUPExportFileLocation,
                                                                GetDUPExportFileLocation()),
                                               proposed, kFileDialogFlags, GetText(1609), false);
    if (typed.isEmpty())
        return;
    // The question below is asked about the file that is written, with its extension.
    const QString chosen =
        WithDefaultExtension(typed, pbn ? QStringLiteral("pbn") : QStringLiteral("dup"));
    if (!ConfirmOverwriteFile(chosen))
        return;
    storeFolder(pbn ? SettingKeys::PBNExportFileLocation : SettingKeys::DUPExportFileLocation,
                chosen);

    const std::map<int16_t, QString> sections = sectionLetters();
    QString reason;
    const std::unique_ptr<DealFileExporter> exporter = createExporter(&reason);
    if (!exporter)
        throw TmError(ErrorNumber::CannotCreateObject,
                      QStringLiteral("The deal file export library is missing or cannot be "
                                     "loaded; no deals were exported. %1 %2")
                          .arg(reason, GetText(1141)),
                      QStringLiteral("ExportHandRecords"));
    exporter->setPromptService(PromptService::current());
    exporter->setDatabase(OpenSession.SessionDatabase);
    exporter->setSections(sections);
    if (pbn) {
        exporter->setEvent(QStringLiteral("TallymakerEvent"), QStringLiteral("TallymakerLocation"),
                           Clock::current().now());
        exporter->setPairNames({});
        exporter->setOutputFile(chosen);
        exporter->generatePBNFile();
    } else {
        exporter->setOutputFile(chosen);
        exporter->generateDUPFile();
    }
}

} // namespace

bool IsOpenSessionFile(const QString& path) {
    if (!OpenSession.SessionDatabase.isOpen())
        return false;
    struct stat candidate {};
    if (::stat(QFile::encodeName(path).constData(), &candidate) != 0)
        return false;
    // The engine's files beside the session are the session too: deleting its log, or opening
    // and closing its index, loses results.
    const QString session = OpenSession.SessionDatabase.name();
    for (const QString& suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        struct stat open {};
        if (::stat(QFile::encodeName(session + suffix).constData(), &open) == 0 &&
            candidate.st_dev == open.st_dev && candidate.st_ino == open.st_ino)
            return true;
    }
    return false;
}

bool ConfirmOverwriteFile(const QString& path) {
    return confirmOverwrite(path);
}

void SaveSessionAs() {
    try {
        const QString chosen = ShowFileDialog(
            GetText(1490) + QStringLiteral(" (*.tsd)|*.tsd"), GetSessionFileLocation(),
            GetFileNameFromPath(OpenSession.SessionDatabase.name()), kFileDialogFlags,
            GetText(1600), false);
        if (chosen.isEmpty())
            return;
        db::Database::refuseOverlongPath(chosen);
        // Stored before the question, so the folder is offered again even when the user declines.
        storeFolder(SettingKeys::SessionFileLocation, chosen);
        if (!confirmOverwrite(chosen))
            return;
        if (!copySessionDatabase(chosen))
            MsgBox(GetText(1133), PromptButtons::Ok, PromptIcon::Exclamation);
    } catch (const TmError& error) {
        ShowErrorMessage(
            error.source().isEmpty() ? error.at(QStringLiteral("SaveSessionAs")) : error, kModule);
    }
}

void ExportHandRecords(int16_t kind, const DealFileExporterFactory& createExporter) {
    if (kind != PbnDealFile && kind != DupDealFile)
        return;
    // The library's own failures end the export here, with the main window usable.
    try {
        exportDeals(kind, createExporter);
    } catch (const TmError& error) {
        ShowErrorMessage(error.source().isEmpty() ? error.at(QStringLiteral("ExportHandRecords"))
                                                  : error,
                         kModule);
    } catch (const std::exception& error) {
        ShowErrorMessage(ErrorNumber::AutomationError, QString::fromLocal8Bit(error.what()),
                         kModule, QStringLiteral("ExportHandRecords"));
    }
}

QString ExportStartFolder(const QString& remembered) {
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    return OpenSession.SessionDatabase.isOpen()
               ? GetParentFolder(OpenSession.SessionDatabase.name())
               : QString();
}

} // namespace tally
