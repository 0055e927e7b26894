/*
 * Holds the one shared fallback set, whose hooks start empty.
 */
#include "database/SessionOpenHooks.h"

namespace tally {

SessionOpenHooks& SessionOpenHooks::fallback() {
    static SessionOpenHooks none;
    return none;
}

} // namespace tally
