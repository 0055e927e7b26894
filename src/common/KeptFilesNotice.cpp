#include "common/KeptFilesNotice.h"

#include "common/MainWindowStatus.h"
#include "common/ProgramState.h"

namespace tally {

namespace {

// The status bar's panel of status texts.
constexpr int kStatusTextPanel = 3;

unsigned bitOf(KeptFiles kind) {
    return 1u << static_cast<unsigned>(kind);
}

// The start of the notice, by which it is found in the status bar again.
QString headOf(KeptFiles kind) {
    switch (kind) {
    case KeptFiles::Logs:
        return QStringLiteral("The log files cannot be written");
    case KeptFiles::UploadStore:
        return QStringLiteral("The uploads to the app server cannot be kept on the disk");
    case KeptFiles::DeadLetters:
        return QStringLiteral("The records given up cannot be copied to the disk");
    case KeptFiles::DirectorCalls:
        return QStringLiteral("The director calls and their pages cannot be kept on the disk");
    }
    return {};
}

// The start of the notice of a write committed but not confirmed on the disk.
QString unconfirmedHeadOf(KeptFiles kind) {
    switch (kind) {
    case KeptFiles::Logs:
        return QStringLiteral("The log files are written but not confirmed on the disk");
    case KeptFiles::UploadStore:
        return QStringLiteral("The uploads to the app server are written but not confirmed on "
                              "the disk");
    case KeptFiles::DeadLetters:
        return QStringLiteral("The records given up are copied but not confirmed on the disk");
    case KeptFiles::DirectorCalls:
        return QStringLiteral("The director calls and their pages are written but not confirmed "
                              "on the disk");
    }
    return {};
}

QString costOf(KeptFiles kind) {
    switch (kind) {
    case KeptFiles::Logs:
        return QStringLiteral("Log lines are lost until they can be written again.");
    case KeptFiles::UploadStore:
        return QStringLiteral("They wait in memory only, and are lost if the program ends before "
                              "they are sent.");
    case KeptFiles::DeadLetters:
        return QStringLiteral("A record that cannot be stored stays first in the base station's "
                              "queue, and the records behind it wait.");
    case KeptFiles::DirectorCalls:
        return QStringLiteral("Pages wait in memory only, and are lost if the program ends before "
                              "they are sent.");
    }
    return {};
}

} // namespace

void NoteKeptFilesFailing(KeptFiles kind, const QString& where, const QString& reason) {
    if (ProgramStatus.FailingKeptFiles & bitOf(kind))
        return;
    ProgramStatus.FailingKeptFiles |= bitOf(kind);
    const QString text = headOf(kind) + QStringLiteral(" (") + where + QStringLiteral(": ") +
                         reason + QStringLiteral("). ") + costOf(kind);
    ShowStatusNotice(text);
}

void NoteKeptFilesUnconfirmed(KeptFiles kind, const QString& where, const QString& reason) {
    if (ProgramStatus.FailingKeptFiles & bitOf(kind))
        return;
    ProgramStatus.FailingKeptFiles |= bitOf(kind);
    ShowStatusNotice(unconfirmedHeadOf(kind) + QStringLiteral(" (") + where + QStringLiteral(": ") +
                     reason +
                     QStringLiteral("). What was written is kept and used; a later write that "
                                    "reaches the disk confirms it."));
}

void NoteKeptFilesWritten(KeptFiles kind) {
    if (!(ProgramStatus.FailingKeptFiles & bitOf(kind)))
        return;
    ProgramStatus.FailingKeptFiles &= ~bitOf(kind);
    const QString shown = StatusPanelText(kStatusTextPanel);
    if (shown.startsWith(headOf(kind)) || shown.startsWith(unconfirmedHeadOf(kind)))
        SetStatusPanelText(kStatusTextPanel, QString());
}

} // namespace tally
