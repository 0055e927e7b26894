/*
 * Keeps, by a record's bytes, how far the director's decision on a refused record has come, and
 * apart from that which file condition was last told. Callers move a record to Asked or
 * Unanswered; an answer then declines or removes an Asked one, and settling it or a change of
 * queue head removes it. The lock time and the told text are reset together once the condition
 * clears.
 */
#include "session/RefusalLedger.h"

namespace tally {

RefusalLedger::Standing RefusalLedger::standing(const Bytes& record) const {
    const auto found = m_records.find(record);
    return found == m_records.end() ? Standing::None : found->second;
}

void RefusalLedger::asked(const Bytes& record) {
    m_records[record] = Standing::Asked;
}

void RefusalLedger::unanswered(const Bytes& record) {
    m_records[record] = Standing::Unanswered;
}

void RefusalLedger::answered(const Bytes& record, bool keep) {
    const auto found = m_records.find(record);
    if (found == m_records.end() || found->second != Standing::Asked)
        return;
    if (keep)
        m_records.erase(found);
    else
        found->second = Standing::Declined;
}

bool RefusalLedger::settled(const Bytes& record) {
    const auto found = m_records.find(record);
    if (found == m_records.end())
        return false;
    const bool open = found->second == Standing::Asked;
    m_records.erase(found);
    return open;
}

std::vector<Bytes> RefusalLedger::headIs(const Bytes& head) {
    std::vector<Bytes> open;
    for (auto entry = m_records.begin(); entry != m_records.end();) {
        if (entry->first == head) {
            ++entry;
            continue;
        }
        if (entry->second == Standing::Asked)
            open.push_back(entry->first);
        // erase returns the following entry, so the loop must not advance again here.
        entry = m_records.erase(entry);
    }
    return open;
}

bool RefusalLedger::lockTooYoung(bool locked, const QDateTime& now, qint64 toldAfterMs) {
    if (!locked)
        return false;
    // The first lock met starts the count, and a clock set back restarts it, so the age is not
    // negative. With toldAfterMs at 5000, a lock 4000 ms old gives true and one 5000 ms old gives
    // false.
    if (!m_lockedSince.isValid() || now < m_lockedSince)
        m_lockedSince = now;
    return m_lockedSince.msecsTo(now) < toldAfterMs;
}

bool RefusalLedger::tellFileCondition(const QString& text) {
    if (m_toldFileCondition == text)
        return false;
    m_toldFileCondition = text;
    return true;
}

void RefusalLedger::fileConditionCleared() {
    m_toldFileCondition.clear();
    m_lockedSince = {};
}

} // namespace tally
