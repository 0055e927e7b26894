#pragma once

#include "link/Bytes.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <vector>

namespace tally {

// Where a refused record stands with the director, one entry a record, keyed by its bytes: the
// one account of the records the session file refused, kept from pass to pass. An entry lives
// while its record is at the head of the base station's queue; it goes once the record is
// stored, set aside, or no longer the head.
class RefusalLedger {
public:
    enum class Standing {
        None,       // nothing asked: a refusal of it is put to the director
        Asked,      // its question is open, unanswered
        Declined,   // the director answered No: it is set aside at its next refusal
        Unanswered, // nobody can answer (no display): it waits at the base station, said once
    };

    Standing standing(const Bytes& record) const;
    void asked(const Bytes& record);
    void unanswered(const Bytes& record);
    // The director's answer to the question about `record`. It counts only while that question
    // stands: an answer for a record stored or gone meanwhile changes nothing. Yes lets the
    // record be retried and asked again if it fails again; No declines it.
    void answered(const Bytes& record, bool keep);
    // The record was stored or set aside: its entry goes. Whether a question about it was still
    // open, to be withdrawn.
    bool settled(const Bytes& record);
    // `head` is at the head of the queue (empty: the queue is empty): the entries of every other
    // record go, since a record no longer at the head was dropped by the base station. The
    // records whose question was still open, to be withdrawn.
    std::vector<Bytes> headIs(const Bytes& head);

    // The condition of the session file (full, read-only, locked) is told when it begins, and
    // again only after it cleared and came back. Whether a lock met at `now` is still too young
    // to tell: another program's work under way is told only once it held the records
    // `toldAfterMs`.
    bool lockTooYoung(bool locked, const QDateTime& now, qint64 toldAfterMs);
    // Whether `text` is to be told: it was not the last told since the condition cleared.
    bool tellFileCondition(const QString& text);
    void fileConditionCleared();

private:
    std::map<Bytes, Standing> m_records;
    QString m_toldFileCondition;
    QDateTime m_lockedSince;
};

} // namespace tally
