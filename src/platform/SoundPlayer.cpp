#include "platform/SoundPlayer.h"

#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/WindowWait.h"

#include <QProcess>
#include <QStandardPaths>
#include <memory>

namespace tally {

namespace {

// Plays through the desktop's sound server or ALSA's player, whichever the system has.
class ProcessSoundPlayer final : public SoundPlayer {
public:
    void play(const QString& path) override {
        QString program;
        for (const char* candidate : {"paplay", "pw-play", "aplay"}) {
            program = QStandardPaths::findExecutable(QString::fromLatin1(candidate));
            if (!program.isEmpty())
                break;
        }
        if (program.isEmpty())
            throw TmError(ErrorNumber::FileNotFound, QStringLiteral("No sound player found"));
        while (m_process) // a sound another timer played meanwhile goes too
            stop(std::move(m_process));
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(program);
        m_process->setArguments({path});
        DiscardProcessOutput(*m_process, ProcessOutputs::All);
        m_process->start();
    }

    ~ProcessSoundPlayer() override { stop(std::move(m_process)); }

private:
    // The window's timers run while the player ends, and one may play another sound: the player
    // waited for is this call's own, out of the member's reach.
    static void stop(const std::unique_ptr<QProcess> player) {
        if (player && player->state() != QProcess::NotRunning) {
            player->kill();
            WindowWait::processFinished(WaitKind::SoundEnd, *player, 200);
        }
    }

    std::unique_ptr<QProcess> m_process;
};

} // namespace

SoundPlayer& SoundPlayer::fallback() {
    static ProcessSoundPlayer system;
    return system;
}

} // namespace tally
