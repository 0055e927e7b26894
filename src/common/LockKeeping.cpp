#include "common/LockKeeping.h"

#include "common/Log.h"
#include "common/Texts.h"
#include "platform/Paths.h"
#include "platform/PostedMessages.h"
#include "platform/RunningHold.h"

namespace tally {

namespace {

// A lock gone that cannot be taken again: its path and why.
constexpr int kLockGoneText = 1729;

} // namespace

LockKeeping::LockKeeping() {
    m_timer.setInterval(kCheckMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { check(); });
    m_timer.start();
}

void LockKeeping::check() {
    for (const RunningHold::Kept& kept : RunningHold::keepEvery()) {
        if (kept.state == RunningHold::Kept::State::TakenAgain) {
            WriteErrorLog(QStringLiteral("The lock ") + kept.path +
                          QStringLiteral(" went while the program ran; it is taken again"));
            continue;
        }
        if (kept.folderRefused) {
            SayFolderNotUsed(kept.why, FolderUse::Meeting); // said once for the folder
            continue;
        }
        // The log in English, the box in the director's language.
        const QString logged = EnglishText(kLockGoneText).arg(kept.path, kept.why);
        if (m_said.contains(logged))
            continue;
        m_said.insert(logged);
        WriteErrorLog(logged);
        Notice(GetText(kLockGoneText).arg(kept.path, kept.why), PromptIcon::Exclamation);
    }
}

} // namespace tally
