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
    q.CheckCount();
    EXPECT_TRUE(q.DequeueInProgress);
    q.CheckCount();
    q.CheckCount();
    EXPECT_FALSE(q.DequeueInProgress);
    EXPECT_EQ(handedOut, (std::vector<QString>{"first", "second"}));
    EXPECT_THROW(q.Dequeue(), TmError);
    EXPECT_THROW(q.Peek(), TmError);
}
