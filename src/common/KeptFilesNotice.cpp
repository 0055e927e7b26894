#include "common/KeptFilesNotice.h"

#include "common/MainWindowStatus.h"
#include "common/ProgramState.h"
#include "common/TextTable.h"
#include "common/Texts.h"

namespace tally {

namespace {

// The status bar's panel of status texts.
constexpr int kStatusTextPanel = 3;

unsigned bitOf(KeptFiles kind) {
    return 1u << static_cast<unsigned>(kind);
}

// The texts of a kind's notices, by kind: the start of the notice of files that cannot be
// written, the start of the notice of a write not confirmed, and what the first costs.
struct NoticeTexts {
    int head;
    int unconfirmedHead;
    int cost;
};

NoticeTexts textsOf(KeptFiles kind) {
    switch (kind) {
    case KeptFiles::Logs:
        return {1716, 1720, 1724};
    case KeptFiles::UploadStore:
        return {1717, 1721, 1725};
    case KeptFiles::DeadLetters:
        return {1718, 1722, 1726};
    case KeptFiles::DirectorCalls:
        return {1719, 1723, 1727};
    }
    return {};
}

// What a notice of a write not confirmed adds.
constexpr int kUnconfirmedCost = 1728;

// The folder or file and what failed, within the notice.
QString failure(const QString& where, const QString& reason) {
    return QStringLiteral(" (") + where + QStringLiteral(": ") + reason + QStringLiteral("). ");
}

// Whether the status bar's text is a notice that starts with the text of `id`, in whichever
// language it was shown.
bool startsWithText(const QString& shown, int id) {
    for (int language = 0; language < TextTable::kLanguageCount; ++language)
        if (shown.startsWith(TextEntry(language * TextTable::kEntriesPerLanguage + id)))
            return true;
    return false;
}

} // namespace

void NoteKeptFilesFailing(KeptFiles kind, const QString& where, const QString& reason) {
    if (ProgramStatus.FailingKeptFiles & bitOf(kind))
        return;
    ProgramStatus.FailingKeptFiles |= bitOf(kind);
    const NoticeTexts texts = textsOf(kind);
    ShowStatusNotice(GetText(texts.head) + failure(where, reason) + GetText(texts.cost));
}

void NoteKeptFilesUnconfirmed(KeptFiles kind, const QString& where, const QString& reason) {
    if (ProgramStatus.FailingKeptFiles & bitOf(kind))
        return;
    ProgramStatus.FailingKeptFiles |= bitOf(kind);
    ShowStatusNotice(GetText(textsOf(kind).unconfirmedHead) + failure(where, reason) +
                     GetText(kUnconfirmedCost));
}

void NoteKeptFilesWritten(KeptFiles kind) {
    if (!(ProgramStatus.FailingKeptFiles & bitOf(kind)))
        return;
    ProgramStatus.FailingKeptFiles &= ~bitOf(kind);
    const QString shown = StatusPanelText(kStatusTextPanel);
    const NoticeTexts texts = textsOf(kind);
    if (startsWithText(shown, texts.head) || startsWithText(shown, texts.unconfirmedHead))
        SetStatusPanelText(kStatusTextPanel, QString());
}

} // namespace tally
