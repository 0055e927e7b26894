#pragma once

namespace tally {

class SectionLetters;

// Puts the section table and the provisioning's part of opening and closing the session
// database in place for the whole process: SessionSections and SectionAppFlags answer from
// the section table, and the open normalises the table groups, loads the section table and the
// round board counts (which the close erases). Called once at program start.
void InstallProvisioningServices();

// The letters of the section table's entries, for the pager list.
const SectionLetters& SectionTableLetters();

} // namespace tally
