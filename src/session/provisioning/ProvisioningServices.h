#pragma once

namespace tally {

struct SessionOpenHooks;

// Puts the section table and the provisioning's part of opening and closing the session
// database in place for the whole process: SessionSections and SectionAppFlags answer from
// the section table, and `hooks` (the ones the program installs) normalise the table groups,
// clear the tables' bidding-and-play state, load the section table and the round board counts at
// the open and erase the counts at the close. The base-station recovery loads the tables through
// the table selection, with their terminal settings. Called once at program start.
void InstallProvisioningServices(SessionOpenHooks& hooks);

} // namespace tally
