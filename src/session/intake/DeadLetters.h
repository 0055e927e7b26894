#pragma once

#include "link/Bytes.h"
#include "link/WireEncodings.h"
#include "platform/db/Database.h"
#include "session/SectionKeys.h"
#include "session/intake/IntakeRecord.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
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
// database (WAL, each commit on the disk before it returns), readable by this user alone. A record the read pass cannot
// store is copied here before the base station is told to drop it.
class DeadLetterStore {
public:
    // "<data folder>/DeadLetters.db", or a store in memory without a data folder of the user's
    // alone (db::PrivateStorePath).
    static QString defaultPath();
    // Opens the file, making it (and its table) when missing. Errors reach the caller.
    static DeadLetterStore open(const QString& path = defaultPath());

    // Adds the letter and gives its ID; committed to the disk when this returns. Errors reach
    // the caller, and then nothing was added.
    qint64 add(const DeadLetter& letter);
    int count();
    // Every letter, oldest first.
    std::vector<DeadLetter> list();

private:
    explicit DeadLetterStore(db::Database database);

    db::Database m_database;
};

} // namespace tally
