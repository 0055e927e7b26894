#include "common/LockKeeping.h"

#include "common/Log.h"
#include "platform/Paths.h"
#include "platform/PostedMessages.h"
#include "platform/RunningHold.h"

namespace tally {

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
        const QString text = QStringLiteral("The lock %1 went while the program ran and "
                                            "cannot be taken again (%2): another copy of the "
                                            "program may run beside this one.")
                                 .arg(kept.path, kept.why);
        if (m_said.contains(text))
            continue;
        m_said.insert(text);
        WriteErrorLog(text);
        Notice(text, PromptIcon::Exclamation);
    }
}

} // namespace tally
