// What comes during a long step of the program's own waits for the outermost step's end and
// then runs once, from the event loop; outside a step it runs at once.

#include "platform/LongStep.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tally;

namespace {

TEST(LongStep, WhatComesDuringAStepRunsOnceAfterTheOutermostOne) {
    QStringList ran;
    const auto keep = [&ran](const QString& key) {
        return LongStep::afterSteps(key, [&ran, key] { ran << key; });
    };
    EXPECT_TRUE(keep("at once"));
    EXPECT_EQ(ran, QStringList{"at once"});
    ran.clear();
    {
        const LongStep outer(QStringLiteral("the command line's steps"));
        {
            const LongStep inner{QString()};
            EXPECT_EQ(LongStep::current(), "the command line's steps");
            EXPECT_FALSE(keep("close"));
            EXPECT_FALSE(keep("tick"));
            EXPECT_FALSE(keep("close"));
        }
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(ran.isEmpty()) << "ran before the outermost step ended";
    }
    EXPECT_TRUE(ran.isEmpty()) << "ran inside the step's end";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, QStringList({"close", "tick"}));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran.size(), 2);
    EXPECT_FALSE(LongStep::underWay());
}

// A step that ends by an error still lets what it kept run; one that begins before the kept
// work ran makes that work wait for its own end.
TEST(LongStep, KeptWorkWaitsForAStepThatBeganBeforeItRan) {
    int runs = 0;
    try {
        const LongStep failing(QStringLiteral("the analysis of the hand records"));
        LongStep::afterSteps("close", [&runs] { ++runs; });
        throw std::runtime_error("library failed");
    } catch (const std::runtime_error&) {
    }
    {
        const LongStep next(QStringLiteral("the sending of the hand records"));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(runs, 0);
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 1);
}

} // namespace
