#pragma once

#include "platform/Installable.h"

#include <QString>

namespace tally {

// Plays a sound file without waiting for it; a new sound replaces the one playing.
class SoundPlayer : public Installable<SoundPlayer> {
public:
    virtual ~SoundPlayer() = default;
    // Raises TmError when the sound cannot be started.
    virtual void play(const QString& path) = 0;

    // Used while none is installed: the system's sound player.
    static SoundPlayer& fallback();
};

} // namespace tally
