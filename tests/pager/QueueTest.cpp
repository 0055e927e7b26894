/*
 * Checks the queue alone, with no transmitter or line: items go in through Enqueue or Requeue and
 * come out directly by Dequeue or TakeWhere, or through the OnChange callback as CheckCount is
 * called.
 */
#include "pager/cQueue.h"
#include "platform/Error.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;

TEST(PagerQueue, HandsOutTheOldestItemAndGoesIdleWhenEmpty) {
    cQueue q;
    std::vector<QString> handedOut;
    q.OnChange = [&handedOut](const cQueueItem& item) { handedOut.push_back(item.message); };
    q.Enqueue({"1", "first"});
    q.Enqueue({"2", "second"});
    EXPECT_EQ(q.Peek().message, "first");
    // Peek left "first" in place, so this call still hands it out. Two items take three calls: the
    // last finds nothing left and clears DequeueInProgress.
    q.CheckCount();
    EXPECT_TRUE(q.DequeueInProgress);
    q.CheckCount();
    q.CheckCount();
    EXPECT_FALSE(q.DequeueInProgress);
    EXPECT_EQ(handedOut, (std::vector<QString>{"first", "second"}));
    EXPECT_THROW(q.Dequeue(), TmError);
    EXPECT_THROW(q.Peek(), TmError);
}

// This copy's items and each other copy's take turns, each source's oldest first; an item put
// back goes before every turn, and a give-up takes out what it names from every source.
TEST(PagerQueue, TheSourcesTakeTurns) {
    cQueue q;
    const auto item = [](const char* message, quint64 source) {
        cQueueItem queued{"1", message};
        queued.source = source;
        return queued;
    };
    for (const cQueueItem& queued : {item("b1", 5), item("b2", 5), item("b3", 5), item("a1", 0),
                                     item("a2", 0), item("c1", 7), item("c2", 7)})
        q.Enqueue(queued);
    QStringList order;
    order << q.Dequeue().message << q.Dequeue().message;
    q.Requeue(item("a1", 0));
    EXPECT_EQ(q.Peek().message, "a1");
    while (q.Count() > 0)
        order << q.Dequeue().message;
    // The second a1 is the one put back. b2 was queued second, yet c1 and a2 go before it.
    EXPECT_EQ(order, (QStringList{"b1", "a1", "a1", "c1", "a2", "b2", "c2", "b3"}));

    for (const cQueueItem& queued : {item("b1", 5), item("a1", 0), item("c1", 7), item("b2", 5)})
        q.Enqueue(queued);
    // Matches b1, a1 and c1, one from each source; b2 must survive although b1 of its own source
    // is taken.
    const std::vector<cQueueItem> taken =
        q.TakeWhere([](const cQueueItem& queued) { return queued.message.endsWith('1'); });
    EXPECT_EQ(taken.size(), 3u);
    ASSERT_EQ(q.Count(), 1);
    EXPECT_EQ(q.Dequeue().message, "b2");
}
