/*
 * Keeps waiting pages in two places: items put back, which go out first, and one list per source,
 * served in turn. CheckCount draws through Dequeue and passes the item to OnChange. Dequeue and
 * Peek both ask nextSource, so they agree on the item, and the count covers both places.
 */
#include "pager/cQueue.h"

#include "platform/Error.h"

namespace tally {

namespace {

[[noreturn]] void emptyQueue(const char* operation) {
    throw TmError(ErrorNumber::SubscriptOutOfRange,
                  QStringLiteral("Subscript out of range: the pager queue is empty"),
                  QString::fromLatin1(operation));
}

constexpr quint64 kOwnSource = 0;

} // namespace

void cQueue::Clear() {
    m_first.clear();
    m_sources.clear();
    m_count = 0;
}

void cQueue::Enqueue(cQueueItem item) {
    m_sources[item.source].push_back(std::move(item));
    ++m_count;
}

void cQueue::Requeue(cQueueItem item) {
    m_first.push_front(std::move(item));
    ++m_count;
}

// With sources 0, 3 and 5 all waiting and none served yet, the order is 3, 0, 5, 0, 3: upper_bound
// gives the next number above m_lastOther and wraps to the lowest above 0.
quint64 cQueue::nextSource() const {
    const bool ownWaits = m_sources.count(kOwnSource) > 0;
    if (ownWaits && m_lastSource != kOwnSource)
        return kOwnSource;
    // The other copies in turn, from the one after the last of them served.
    auto next = m_sources.upper_bound(m_lastOther);
    if (next == m_sources.end())
        next = m_sources.upper_bound(kOwnSource);
    return next == m_sources.end() ? kOwnSource : next->first;
}

cQueueItem cQueue::Dequeue() {
    if (m_count == 0)
        emptyQueue("cQueue.Dequeue");
    --m_count;
    // An item put back leaves the turn as it was.
    if (!m_first.empty()) {
        cQueueItem item = std::move(m_first.front());
        m_first.pop_front();
        return item;
    }
    m_lastSource = nextSource();
    if (m_lastSource != kOwnSource)
        m_lastOther = m_lastSource;
    const auto source = m_sources.find(m_lastSource);
    cQueueItem item = std::move(source->second.front());
    source->second.pop_front();
    // An emptied source must go, since nextSource takes its presence as a waiting item.
    if (source->second.empty())
        m_sources.erase(source);
    return item;
}

const cQueueItem& cQueue::Peek() const {
    if (m_count == 0)
        emptyQueue("cQueue.Peek");
    if (!m_first.empty())
        return m_first.front();
    return m_sources.at(nextSource()).front();
}

// Items put back come first in the result, then the sources by rising number. `matches` must not
// change the queue, as iterators into it are held.
std::vector<cQueueItem> cQueue::TakeWhere(const std::function<bool(const cQueueItem&)>& matches) {
    std::vector<cQueueItem> taken;
    const auto takeFrom = [&](std::deque<cQueueItem>& items) {
        for (auto item = items.begin(); item != items.end();) {
            if (!matches(*item)) {
                ++item;
                continue;
            }
            taken.push_back(std::move(*item));
            item = items.erase(item);
        }
    };
    takeFrom(m_first);
    for (auto source = m_sources.begin(); source != m_sources.end();) {
        takeFrom(source->second);
        source = source->second.empty() ? m_sources.erase(source) : std::next(source);
    }
    m_count -= int(taken.size());
    return taken;
}

void cQueue::CheckCount() {
    if (Count() < 1) {
        DequeueInProgress = false;
        return;
    }
    DequeueInProgress = true;
    const cQueueItem item = Dequeue();
    if (OnChange)
        OnChange(item);
}

} // namespace tally
