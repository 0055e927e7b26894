#pragma once

// A session database with what the app items are made of, opened as the session database:
//   session 1 "{G1}" Monday, shown in the app: section 1 "A" (two winners, match points,
//     groups 4 and 1), section 2 "B" (one winner, IMPs, missing pair 3);
//   session 2 "{G2}" Tuesday, shown: section 3 "C";  session 3 "{G3}", not shown: section 4 "D".
// Movement, player numbers, deals and analyses as AppSessionFixture.cpp lists them; an empty
// ReceivedData.

#include <QString>

namespace tmtest {

// `withPoints` false leaves the four high-card-point fields out of HandEvaluation; `guidLetter`
// other than "G" gives the sessions the GUIDs of another week's file ("{H1}", ...).
void BuildAppSession(bool withPoints = true, const QString& guidLetter = "G");

} // namespace tmtest
