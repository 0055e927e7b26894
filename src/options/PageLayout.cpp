/*
 * Derives the page layout from the connected base station or, when none is found, from the type
 * last used.
 */
#include "options/PageLayout.h"

namespace tally {

TerminalPageLayout DecidePageLayout(const PageLayoutInputs& in) {
    TerminalPageLayout layout;
    if (in.serverFound) {
        layout.reduce = in.connectedServerType == 0;
        layout.recorder = in.connectedServerType == 2;
    } else {
        layout.reduce = in.companionPresent || in.lastUsedServerType == 0 ||
                        (in.lastUsedServerType == -1 && in.language == 1);
    }
    const int type = in.serverFound ? in.connectedServerType : in.lastUsedServerType;
    // The never-detected type -1 also gives a single page.
    layout.singlePage = type != 4;
    return layout;
}

} // namespace tally
