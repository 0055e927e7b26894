// The client library as a loadable module: `applink` finds it beside itself and asks it for a
// client through this one exported function.
#include "communicator/CommunicatorClient.h"

extern "C" __attribute__((visibility("default"))) tally::CommunicatorClient*
tally_make_communicator_client() {
    return tally::MakeHttpsCommunicatorClient().release();
}
