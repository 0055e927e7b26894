#pragma once

#include "common/IniFile.h"
#include "platform/ProcessState.h"

namespace tally {

// The process-wide values of the option dialogs. Owner: the terminal options dialog, the only
// writer and reader.
struct OptionsState : ResettableState<OptionsState> {
    // The lines and the file name of the current terminal profile; kept between openings of
    // the dialog, so that the profile last used stays current.
    IniData ProfileIniData;
};

extern OptionsState Options;

} // namespace tally
