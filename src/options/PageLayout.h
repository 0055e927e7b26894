#pragma once

namespace tally {

// Which parts of the terminal options the dialog hides for the kind of base station.
struct TerminalPageLayout {
    bool reduce = false;     // only what the standard base station knows
    bool recorder = false;   // the Recorder's options: the hand-record frame alone
    bool singlePage = false; // no second-model page
};

struct PageLayoutInputs {
    bool serverFound = false;
    int connectedServerType = 0; // while a base station is found
    bool companionPresent = false;
    int lastUsedServerType = -1; // -1: never detected
    int language = 0;
};

TerminalPageLayout DecidePageLayout(const PageLayoutInputs& in);

} // namespace tally
