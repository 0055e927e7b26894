#pragma once

#include <QString>
#include <sys/types.h>

namespace tally {

// A pseudo-terminal has no modem lines. For such a device the program on its far side (the
// cable terminal's simulator) stands in for the "data set ready" line with a file in the user's
// runtime folder. The file is named from the device's number as the system gives it for the
// open device, never from a path or name that came from outside, and it is read only for
// devices that have no modem lines of their own.
namespace LineStandIn {

// "<runtime folder>/tm-dsr-<major>-<minor>"; empty when the system gives no runtime folder.
QString dataSetReadyFile(dev_t device);
// True when the stand-in file of the device is there (a plain file, not a link).
bool dataSetReady(dev_t device);
// Creates or removes the stand-in file; false, with the reason in `error`, when that failed.
bool setDataSetReady(dev_t device, bool on, QString* error = nullptr);

} // namespace LineStandIn

} // namespace tally
