#pragma once

#include "platform/ProcessState.h"

#include <QString>
#include <unordered_set>
#include <vector>

namespace tally {

// The process-wide values that more than one subsystem reads, and the common services' own.
// A value lives in the lowest folder that reads it, so each is declared here when common or
// a folder built on it reads it, whichever subsystem owns it. Only the owner named beside a
// value writes it; reset() gives every value what a fresh process has. Everything runs on the
// user-interface thread.
struct ProgramState : ResettableState<ProgramState> {
    // Owner: the application shell, once at start: this instance was started with "/pa".
    bool ConcurrentInstanceMode = false;
    // Owner: the application shell: the program is closing.
    bool ProgramEnding = false;
    // Owner: the application shell: a base station is connected.
    bool ServerConnected = false;
    // Owner: the application shell (the command line's "/applogmodeon"): the app-server client
    // keeps its own log.
    bool AppLogMode = false;

    // Owner: SetLanguage. The language of every user-interface text (0 English .. 9 Danish).
    int CurrentLanguage = 0;
    // Owner: the value cipher (ValueCrypto). The cipher is set up; false at start and again
    // after a setting value was enciphered or deciphered, and after the session database
    // closed. Every operation sets the cipher up itself when it is not, so no stored form
    // depends on this flag.
    bool CryptoReady = false;
    // Owner: the window enumeration (EnumVisibleWindowsProc fills them; its caller makes the
    // list one empty entry before and erases it after). Entry k (1 to 255) is the k-th visible
    // window met with a non-empty title; entry 0 is unused.
    std::vector<QString> VisibleWindowTitles;
    int VisibleWindowTitleCount = 0;
    // Owner: the value cipher (ValueCrypto). Hashes of the procedure and stored text of every
    // unreadable enciphered value already written to the error log in this run, so that a
    // value read again and again is reported once.
    std::unordered_set<size_t> ReportedUnreadableValues;
    // Owner: the notices of files that cannot be written (KeptFilesNotice): one bit for each
    // kind of KeptFiles whose writes fail and were said to fail.
    unsigned FailingKeptFiles = 0;
};

extern ProgramState ProgramStatus;

} // namespace tally
