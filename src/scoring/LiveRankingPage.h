#pragma once

// How the live-ranking page reaches a browser: the program asks the desktop to open it; tests
// install their own opener and record the request.

#include "platform/Installable.h"

#include <QUrl>

namespace tally {

class LiveRankingOpener : public Installable<LiveRankingOpener> {
public:
    virtual ~LiveRankingOpener() = default;
    // Opens the page in the user's browser; a failure is not reported.
    virtual void open(const QUrl& page) = 0;

    static LiveRankingOpener& fallback();
};

} // namespace tally
