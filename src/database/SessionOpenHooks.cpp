#include "database/SessionOpenHooks.h"

namespace tally {

SessionOpenHooks& SessionHooks() {
    static SessionOpenHooks hooks;
    return hooks;
}

} // namespace tally
