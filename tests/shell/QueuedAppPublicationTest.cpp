// The publication's upload queue lives from the open of a session database to its close.

#include "shell/QueuedAppPublication.h"

#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;

TEST(QueuedAppPublication, TheQueueLivesFromOpenToCloseAndTakesTheReadPassResults) {
    QueuedAppPublication publication;
    AppScoreForwarder& readPassQueue = publication;
    readPassQueue.addScoreCollectionToQueue({"1"}, "{G}"); // no session: nowhere to go
    EXPECT_FALSE(publication.queuePending());

    publication.createUploadQueue();
    readPassQueue.addScoreCollectionToQueue({"1"}, "{G}");
    EXPECT_TRUE(publication.queuePending());

    publication.releaseUploadQueue();
    EXPECT_FALSE(publication.queuePending());
    EXPECT_EQ(publication.queue(), nullptr);
}
