#pragma once

#include "PtyLine.h"
#include "pager/PagerStation.h"

#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

namespace tally::sim {

// A pager transmitter on a pseudo-terminal that takes the program's bytes slowly: at most
// `bytesPerStep` at a time, then nothing more for `stepMs`. Each read goes to the station and
// its answers go back at once. It starts stalled, taking nothing, as a transmitter that has
// stopped taking for a while, so that the program's writes fill the line; resume() lets it take
// bytes at its pace from then on. It serves on a thread of its own until destroyed.
class SlowPager {
public:
    struct Pace {
        int bytesPerStep = 64;
        int stepMs = 10;
    };

    // Opens the pseudo-terminal; raises std::runtime_error when the system gives none.
    SlowPager(PagerStation& station, Pace pace);
    ~SlowPager();
    SlowPager(const SlowPager&) = delete;
    SlowPager& operator=(const SlowPager&) = delete;

    // The name the program opens.
    const QString& devicePath() const { return m_line.path(); }
    void resume();
    // Held while the station handles bytes.
    std::mutex& stationMutex() { return m_mutex; }

private:
    void serve();
    // Waits until the line has bytes (once resumed) or the thread is woken; false to stop.
    bool waitForBytes();
    // Waits out one step of the pace; false to stop.
    bool pace();
    // Takes what woke the thread; false to stop.
    bool woken();

    PagerStation& m_station;
    const Pace m_pace;
    PtyLine m_line;
    std::mutex m_mutex;
    std::atomic<bool> m_resumed = false;
    std::atomic<bool> m_stopping = false;
    int m_wake[2] = {-1, -1};
    // Last, so that it starts when the rest is there.
    std::thread m_thread;
};

} // namespace tally::sim
