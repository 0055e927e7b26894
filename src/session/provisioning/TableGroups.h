#pragma once

namespace tally {

// Repairs Tables.Group: a group above 127 becomes 0, then every group 0 becomes 1 when the
// sections are grouped together (GroupSections) and the table's own section otherwise. Outside
// program mode 0 the second step touches only this computer's tables. Errors reach the caller.
void NormaliseTableGroups();

// Readies the tables for a packet-protocol base station: the groups repaired as above, then the
// east-west move before play recomputed where the scoring program in use needs it corrected
// (CorrectEWMovement). Errors reach the caller.
void PrepareTableGroupsForPacketProtocol();

} // namespace tally
