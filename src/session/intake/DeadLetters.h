#pragma once

#include "link/Bytes.h"
#include "link/WireEncodings.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "session/SectionKeys.h"
#include "session/intake/IntakeRecord.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tally {

// A record of the base station's queue that could not be stored, kept with all it takes to
// store it by hand later.
struct DeadLetter {
    qint64 ID = 0;       // given by the store
    QDateTime Received;  // when the store took it
    QString SessionFile; // the session database the record was meant for
    WireProtocol Protocol = WireProtocol::Byte;
    Bytes Record; // the data bytes b1..bn as read
    SectionCode Section;
    int16_t Table = 0;
    int16_t Step = 0; // the step number of its kind
    long ErrorNumber = 0;
    QString ErrorDescription;

    bool operator==(const DeadLetter&) const = default;
};

// The letter of a record that failed: its bytes, protocol and address, the step and error of
// the outcome, and the open session database's file.
DeadLetter DeadLetterFor(const IntakeRecord& record, const RecordOutcome& outcome);

// The dead-letter file "DeadLetters.db" in the data folder: an SQLite file outside the session
// database (WAL, each commit on the disk before it returns), readable by this user alone. A record
// the read pass cannot store is copied here before the base station is told to drop it.
class DeadLetterStore {
public:
    // "<data folder>/DeadLetters.db", or a store in memory without a data folder of the user's
    // alone (db::PrivateStorePath).
    static QString defaultPath();
    // Opens the file, making it (and its table) when missing. Errors reach the caller.
    static DeadLetterStore open(const QString& path = defaultPath());

    // What keep() did with a letter.
    struct Kept {
        qint64 id = 0;
        // The letter an earlier attempt for the same record left, used in place of a new one.
        bool foundAgain = false;
        // The letter is in the file, but the disk did not confirm it: the record must not be
        // acknowledged yet, and the next attempt finds this letter again.
        std::optional<TmError> unconfirmed;
    };
    // Keeps the letter of a record that is still at the head of the base station's queue. The
    // record is its key with the session file: a letter of the same bytes for the same session
    // whose record was never seen acknowledged is that record's, left by an attempt whose sync
    // failed or that a kill or an abandoned close cut off, and it is used as it is; otherwise
    // the letter is added. Errors of the write reach the caller, and then nothing was added.
    Kept keep(const DeadLetter& letter);
    // The base station dropped the record of the letter: a later record of the same bytes is
    // another one, with a letter of its own. A note, not waited on the disk for.
    void acknowledged(qint64 id);
    int count();
    // Every letter, oldest first.
    std::vector<DeadLetter> list();

private:
    explicit DeadLetterStore(db::Database database);

    db::Database m_database;
};

} // namespace tally
