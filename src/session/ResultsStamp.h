#pragma once

namespace tally {

// The results stamp: an integrity mark over the result rows, kept as the 32-byte value of the
// session database's property ServerStatus, which the scoring program creates. The stamp is 16
// random bytes drawn afresh at every renewal, followed by the first 16 bytes of the SHA-256
// digest of those random bytes and then the 30-character text in UTF-8. The text is the values
// of ID, Section, Table, Round, Board, PairNS, PairEW, Declarer, NS/EW, Contract and Result of
// the ReceivedData row with the lowest ID, then the same of the row with the highest ID,
// without separators (numbers in decimal, an empty field as nothing), cut to 30 characters or
// padded with "0" to 30. The README tells another program how to check it.

// Renews the stamp. A session database whose property Session is missing or empty, or whose
// ReceivedData has no row, keeps its stamp. Errors reach the caller, among them a missing
// ServerStatus property (3265).
void UpdateResultsStamp();

} // namespace tally
