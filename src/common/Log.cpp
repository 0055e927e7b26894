#include "common/Log.h"

#include "common/KeptFilesNotice.h"
#include "common/PostedErrorBox.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/LocaleFormats.h"
#include "platform/LongStep.h"
#include "platform/Paths.h"
#include "platform/PostedMessages.h"
#include "platform/ProgramExit.h"
#include "platform/PromptService.h"

#include <QDir>
#include <QFileInfo>

namespace tally {

namespace {

const QString kByteCommLog = QStringLiteral("\\ByteComm.log");

// A log line is one line: CR LF pairs go, and a lone CR or LF becomes a space, so that text
// from outside can never forge a line of its own.
QString singleLine(QString text) {
    text.remove(QStringLiteral("\r\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString secondsText(float seconds) {
    QString text = QString::number(static_cast<double>(seconds), 'f', 2);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    text.replace(point, 1, DecimalSeparator());
    while (text.indexOf(DecimalSeparator()) < 5)
        text.prepend(QLatin1Char('0'));
    return text;
}

// The folder of the logs; an empty setting stands for the program's folder.
QString logFolder() {
    const QString folder = GetLogFileLocation();
    if (folder.isEmpty())
        return ProgramFolder();
    return folder;
}

// Why a log folder inside the program's data folder is not this user's alone (there is no data
// folder, or others may write in it); empty when it is, or when the folder is one the director
// chose elsewhere.
QString ownFolderProblem(const QString& folder) {
    const QString data = DataFolderName();
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (absolute != data && !absolute.startsWith(data + QLatin1Char('/')))
        return {};
    try {
        DataFolder();
    } catch (const TmError& error) {
        return error.description();
    }
    return OwnFolderProblem(absolute);
}

} // namespace

QString ComposeLogLine(const QString& fileName, const QString& text) {
    const QDateTime now = Clock::current().now();
    const QString body = singleLine(text);
    if (fileName == kByteCommLog) {
        const float seconds = static_cast<float>(now.time().msecsSinceStartOfDay() / 1000.0);
        return TimeText(now.time()) + QStringLiteral("    ") + secondsText(seconds) +
               QStringLiteral("   ") + body;
    }
    QString line = ShortDateText(now.date()) + QStringLiteral("  ");
    if (now.time().hour() < 10)
        line += QLatin1Char(' ');
    line += TimeText(now.time()) + QStringLiteral("    ");
    if (ProgramStatus.ConcurrentInstanceMode)
        line += QStringLiteral("Tallymaker Pro: ");
    return line + body;
}

void WriteLogLine(const QString& fileName, const QString& text) {
    // Logs are the owner's alone, like the settings: the byte log, switched on by itself after
    // a failed exchange, holds player names and numbers.
    constexpr unsigned kOwnerFolder = 0700;
    const QString folder = logFolder();
    const QFileInfo folderInfo(folder);
    // In the program's own folders, the logs go only where no one else can put a link in a
    // log's place or read what it says; a missing folder is not made in any other.
    if (const QString problem =
            ownFolderProblem(folderInfo.isDir() ? folder : folderInfo.absolutePath());
        !problem.isEmpty()) {
        SayFolderNotUsed(problem, FolderUse::DataFiles);
        NoteKeptFilesFailing(KeptFiles::Logs, folder, problem);
        return;
    }
    if (!folderInfo.isDir()) {
        // One level only: a missing parent drops the line.
        if (MakeFolder(folder, kOwnerFolder) || !QFileInfo(folder).isDir()) {
            NoteKeptFilesFailing(KeptFiles::Logs, folder,
                                 QStringLiteral("the folder cannot be made"));
            return;
        }
    }
    const QString path = JoinPath(folder, fileName);
    // Appending keeps the concurrent instance's lines: each write goes to the end of the file.
    const QByteArray bytes = (ComposeLogLine(fileName, text) + QStringLiteral("\r\n")).toUtf8();
    if (const auto failure = AppendToPrivateFile(path, bytes))
        NoteKeptFilesFailing(KeptFiles::Logs, path, failure->reason());
    else
        NoteKeptFilesWritten(KeptFiles::Logs);
}

void WriteProgramLog(const QString& text) {
    WriteLogLine(QStringLiteral("\\TMProLog.log"), text);
}

void WriteAppLog(const QString& text) {
    WriteLogLine(QStringLiteral("\\AppLog.log"), text);
}

void WriteErrorLog(const QString& text) {
    WriteLogLine(QStringLiteral("\\ErrLog.log"), text);
}

QString ErrorLogText(const QString& where, long number, const QString& description,
                     std::optional<int> step, std::optional<int> innerStep) {
    QString line = where;
    if (step)
        line += QStringLiteral("; ETID=") + QString::number(*step);
    if (innerStep)
        line += QStringLiteral("; LR_ETID=") + QString::number(*innerStep);
    line += QStringLiteral("; ErrNr=") + QString::number(number) + QStringLiteral("; ErrDesc=") +
            description;
    return line;
}

QString ErrorLogText(const QString& where, const TmError& error, std::optional<int> step,
                     std::optional<int> innerStep) {
    return ErrorLogText(where, error.number(), error.description(), step, innerStep);
}

namespace {
// The error box: the printer's two errors have boxes of their own, and so has another program's
// write lock outlasting the window's wait for it (the scoring program writing the session: the
// director tries again); any other asks whether to go on (Yes) or end the program (No).
MessageRequest errorBox(long number, const QString& description, const QString& form,
                        const QString& source) {
    if (number == ErrorNumber::Locked)
        return {GetText(1713), QString(), PromptButtons::Ok, PromptIcon::Exclamation};
    if (number == ErrorNumber::PrinterError)
        return {GetText(1050), QString(), PromptButtons::Ok, PromptIcon::Critical};
    if (number == ErrorNumber::NoDefaultPrinter)
        return {GetText(1051), QString(), PromptButtons::Ok, PromptIcon::Exclamation};
    const QString gap = QStringLiteral("\r\r");
    const QString text = GetText(1052) + gap + GetText(1044) + QLatin1Char(' ') +
                         QString::number(number) + gap + GetText(1045) + QLatin1Char(' ') +
                         description + gap + GetText(1053) + QLatin1Char(' ') + form + gap +
                         GetText(1054) + QLatin1Char(' ') + source + gap + GetText(1055);
    // No ends the program: nobody's answer must not.
    return {text, QString(), PromptButtons::YesNo, PromptIcon::Critical, 1, 1};
}

void endOnNo(PromptResult answer) {
    if (answer == PromptResult::No)
        ProgramExit::end();
}
} // namespace

void ShowErrorMessage(long number, const QString& description, const QString& form,
                      const QString& source) {
    // Inside a step of the program's own the box waits for nobody: the step goes on and ends,
    // and the results are read, while the director has not answered yet.
    if (!LongStep::windowOpens(QStringLiteral("The error box of error ") + QString::number(number),
                               QStringLiteral("posted for the director to answer"))) {
        PostErrorMessage(number, description, form, source);
        return;
    }
    endOnNo(PromptService::current().message(errorBox(number, description, form, source)));
}

void PostErrorMessage(long number, const QString& description, const QString& form,
                      const QString& source) {
    PostedMessages::current().post(errorBox(number, description, form, source), endOnNo);
}

void ShowErrorMessage(const TmError& error, const QString& form) {
    QString source = error.source();
    if (error.step() != 0)
        source += QStringLiteral("; ETID=") + QString::number(error.step());
    ShowErrorMessage(error.number(), error.description(), form, source);
}

} // namespace tally
