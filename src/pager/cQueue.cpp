#include "pager/cQueue.h"

#include "platform/Error.h"

namespace tally {

namespace {

[[noreturn]] void emptyQueue(const char* operation) {
    throw TmError(ErrorNumber::SubscriptOutOfRange,
                  QStringLiteral("Subscript out of range: the pager queue is empty"),
                  QString::fromLatin1(operation));
}

} // namespace

cQueueItem cQueue::Dequeue() {
    if (m_items.empty())
        emptyQueue("cQueue.Dequeue");
    cQueueItem item = std::move(m_items.front());
    m_items.pop_front();
    return item;
}

const cQueueItem& cQueue::Peek() const {
    if (m_items.empty())
        emptyQueue("cQueue.Peek");
    return m_items.front();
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
