/*
 * Supplies the view that takes channel and region and shows nothing, so callers work before the
 * main window installs its list.
 */
#include "admin/ServerInformationView.h"

namespace tally {

namespace {

class NoServerInformation final : public ServerInformationView {
public:
    void showChannel(const QString&) override {}
    void showRegion(int) override {}
};

} // namespace

ServerInformationView& ServerInformationView::fallback() {
    static NoServerInformation none;
    return none;
}

} // namespace tally
