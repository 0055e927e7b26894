#include "database/DatabaseRepair.h"

#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/ResultReportWindow.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionOpen.h"
#include "database/SessionOpenHooks.h"
#include "platform/PromptService.h"
#include "platform/db/Database.h"

#include <QDir>
#include <QFileInfo>

namespace tally {

namespace {

const QString CrLf = QStringLiteral("\r\n");
// "The file %1 has been left as it was.", "The compacted copy is in %1."
constexpr int kLeftAsItWasText = 2776;
constexpr int kCompactedCopyText = 2777;

// The step log of one repair and its result.
class RepairLog {
public:
    explicit RepairLog(const QString& path) {
        const QString title = GetText(643);
        m_text = title + CrLf + QString(title.size(), u'-') + CrLf + CrLf + GetText(644) + u' ' +
                 path + CrLf;
    }

    void add(const QString& line) { m_text += line; }

    // The repair step failed: the error goes into the log and the program log, with where the
    // user's file and the compacted copy are.
    long failed(const TmError& error, const QString& file, const QString& backup) {
        m_text += GetText(650) + CrLf + GetText(1044) + u' ' + QString::number(error.number()) +
                  CrLf + GetText(1045) + u' ' + error.description() + CrLf + unchanged(file);
        if (QFileInfo(backup).isFile())
            m_text += GetText(kCompactedCopyText).arg(backup) + CrLf;
        m_text += CrLf + GetText(651);
        WriteProgramLog(GetText(652));
        return error.number();
    }

    // The file was not touched by a repair that stopped.
    static QString unchanged(const QString& file) {
        return GetText(kLeftAsItWasText).arg(file) + CrLf;
    }

    const QString& text() const { return m_text; }

private:
    QString m_text;
};

} // namespace

QString RepairBackupPath(const QString& file) {
    return QFileInfo(file).absoluteDir().filePath(QStringLiteral("dbbk.tsd"));
}

long RepairDatabase(bool notOpen, const QString& path, bool quiet) {
    return RepairDatabase(notOpen, path, quiet, db::Database::FileRename());
}

long RepairDatabase(bool notOpen, const QString& path, bool quiet,
                    const db::Database::FileRename& rename) {
    if (!quiet &&
        PromptService::current().message({GetText(1047), QString(), PromptButtons::YesNo,
                                          PromptIcon::Question, 1, 2}) != PromptResult::Yes)
        return RepairDeclined;

    RepairLog log(path);
    const QString file = notOpen ? path : OpenSession.SessionDatabase.name();
    const QString backup = RepairBackupPath(file);
    const long result = [&]() -> long {
        // A backup file left by an earlier repair holds at most a compacted copy: the file
        // being repaired never goes into it. A file that is itself named so is kept.
        if (QFileInfo::exists(backup) && QFileInfo(backup) != QFileInfo(file)) {
            log.add(GetText(734) + u' ' + backup + CrLf);
            if (DeleteFileGetError(backup) != 0) {
                log.add(GetText(732) + CrLf + RepairLog::unchanged(file));
                return RepairDeclined;
            }
            log.add(GetText(733) + CrLf);
        }
        if (!notOpen) {
            try {
                if (const auto& readStatus = SessionOpenHooks::current().setServerReadStatus)
                    readStatus(2);
                CloseSessionDatabase();
            } catch (const TmError& error) {
                log.add(GetText(646) + CrLf + CrLf + GetText(647) + CrLf +
                        RepairLog::unchanged(file));
                return error.number();
            }
            log.add(GetText(645) + CrLf);
        }
        // The compacted copy takes the file's name in one step, so that the file is never
        // deleted before its copy is in its place.
        try {
            if (rename)
                db::Database::compactThrough(file, backup, rename);
            else
                db::Database::compactThrough(file, backup);
        } catch (const TmError& error) {
            return log.failed(error, file, backup);
        }
        log.add(GetText(648) + CrLf);
        WriteProgramLog(GetText(649));
        if (!notOpen) {
            QString reopened = path;
            ContinueSession(reopened);
            log.add(OpenSession.SessionOpen ? GetText(653)
                                            : GetText(654) + CrLf + CrLf + GetText(655));
        }
        return RepairSucceeded;
    }();

    if (!quiet)
        ShowResultReport(log.text(), FindMainForm());
    return result;
}

} // namespace tally
