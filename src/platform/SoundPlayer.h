#pragma once

#include <QString>

namespace tally {

// Plays a sound file without waiting for it; a new sound replaces the one playing.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Raises TmError when the sound cannot be started.
    virtual void play(const QString& path) = 0;

    static SoundPlayer& current();
    static void install(SoundPlayer* player); // nullptr restores the system player
};

} // namespace tally
