#pragma once

#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace tally {

// One pager message: the pager's address, the text it shows and when it was queued.
struct cQueueItem {
    QString pagerNumber;
    QString message;
    QDateTime queued = {};
    // A page another copy handed over: the number its end is told under; 0 for this copy's own.
    quint64 ticket = 0;
    // This copy's own page as the kept store names it (below 0 for one it could not keep); 0
    // for one of no store.
    qint64 kept = 0;
    // Whose page it is: 0 for this copy's own, otherwise the connection it was handed over on.
    quint64 source = 0;
};

// The pager messages waiting to be sent. The transmitter takes one frame at a time, so the
// queue hands out one item per CheckCount and the caller asks for the next one when the
// transmitter has acknowledged the last. Each source's items go oldest first, and the sources
// take turns: after another copy's item, this copy's own goes next when one waits, and the
// other copies go round one item each, so that a flood from one never holds the others.
class cQueue {
public:
    // Raised synchronously by CheckCount with the item it took from the queue.
    std::function<void(const cQueueItem& Item)> OnChange;

    // True from the moment CheckCount hands out an item until a later CheckCount finds the
    // queue empty.
    bool DequeueInProgress = false;

    void Clear();
    int Count() const { return m_count; }
    void Enqueue(cQueueItem item);
    // Puts an item handed out but not sent back at the front, to go out first.
    void Requeue(cQueueItem item);
    // Dequeue and Peek raise the subscript error on an empty queue; both give the item whose
    // turn it is.
    cQueueItem Dequeue();
    const cQueueItem& Peek() const;
    // Takes out every item `matches` holds for, in the order they were queued per source.
    std::vector<cQueueItem> TakeWhere(const std::function<bool(const cQueueItem&)>& matches);

    // Hands out the next item through OnChange, or leaves the sending state when none waits.
    void CheckCount();

private:
    // The source whose item goes next; the queue holds at least one item.
    quint64 nextSource() const;

    std::deque<cQueueItem> m_first; // put back, ahead of every turn
    std::map<quint64, std::deque<cQueueItem>> m_sources; // none empty
    quint64 m_lastSource = 0; // whose item went last
    quint64 m_lastOther = 0;  // which other copy's item went last
    int m_count = 0;
};

} // namespace tally
