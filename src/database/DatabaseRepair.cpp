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

namespace tally {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The step log of one repair and its result.
class RepairLog {
public:
    explicit RepairLog(const QString& path) {
        const QString title = GetText(643);
        m_text = title + CrLf + QString(title.size(), u'-') + CrLf + CrLf + GetText(644) + u' ' +
                 path + CrLf;
    }

    void add(const QString& line) { m_text += line; }

    // The repair step failed: the error goes into the log and the program log.
    long failed(const TmError& error) {
        m_text += GetText(650) + CrLf + GetText(1044) + u' ' + QString::number(error.number()) +
                  CrLf + GetText(1045) + u' ' + error.description() + CrLf + CrLf + GetText(651);
        WriteProgramLog(GetText(652));
        return error.number();
    }

    const QString& text() const { return m_text; }

private:
    QString m_text;
};

} // namespace

long RepairDatabase(bool notOpen, const QString& path, bool quiet) {
    if (!quiet &&
        MsgBox(GetText(1047), PromptButtons::YesNo, PromptIcon::Question) != PromptResult::Yes)
        return RepairDeclined;

    RepairLog log(path);
    const QString file = notOpen ? path : Session.SessionDatabase.name();
    const long result = [&]() -> long {
        if (!notOpen) {
            try {
                if (const auto& readStatus = SessionOpenHooks::current().setServerReadStatus)
                    readStatus(2);
                CloseSessionDatabase();
            } catch (const TmError& error) {
                log.add(GetText(646) + CrLf + CrLf + GetText(647));
                return error.number();
            }
            log.add(GetText(645) + CrLf);
        }
        try {
            db::Database::compactInPlace(file);
        } catch (const TmError& error) {
            return log.failed(error);
        }
        log.add(GetText(648) + CrLf);
        WriteProgramLog(GetText(649));
        if (!notOpen) {
            QString reopened = path;
            ContinueSession(reopened);
            log.add(Session.SessionOpen ? GetText(653) : GetText(654) + CrLf + CrLf + GetText(655));
        }
        return RepairSucceeded;
    }();

    if (!quiet)
        ShowResultReport(log.text(), FindMainForm());
    return result;
}

} // namespace tally
