#pragma once

#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>

namespace tally {

// One pager message: the pager's address, the text it shows and when it was queued.
struct cQueueItem {
    QString pagerNumber;
    QString message;
    QDateTime queued = {};
    // A page another copy handed over: the number its end is told under; 0 for this copy's own.
    quint64 ticket = 0;
    // This copy's own page as the kept store names it; 0 for one not kept.
    qint64 kept = 0;
};

// The pager messages waiting to be sent, oldest first. The transmitter takes one frame at a
// time, so the queue hands out one item per CheckCount and the caller asks for the next one
// when the transmitter has acknowledged the last.
class cQueue {
public:
    // Raised synchronously by CheckCount with the item it took from the queue.
    std::function<void(const cQueueItem& Item)> OnChange;

    // True from the moment CheckCount hands out an item until a later CheckCount finds the
    // queue empty.
    bool DequeueInProgress = false;

    void Clear() { m_items.clear(); }
    int Count() const { return static_cast<int>(m_items.size()); }
    void Enqueue(cQueueItem item) { m_items.push_back(std::move(item)); }
    // Puts an item handed out but not sent back at the front, to go out first.
    void Requeue(cQueueItem item) { m_items.push_front(std::move(item)); }
    // Dequeue and Peek raise the subscript error on an empty queue.
    cQueueItem Dequeue();
    const cQueueItem& Peek() const;

    // Hands out the next item through OnChange, or leaves the sending state when none waits.
    void CheckCount();

private:
    std::deque<cQueueItem> m_items;
};

} // namespace tally
