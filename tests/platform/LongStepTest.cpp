// What comes during a long step of the program's own waits for the outermost step's end and
// then runs once, from the event loop; outside a step it runs at once.

#include "platform/LongStep.h"
#include "platform/PromptService.h"
#include "platform/WindowWait.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace tally;
using tmtest::prompts;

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

// One step of each kind the program has: its own long steps and every wait on the window's
// thread. The waits of the firmware dialogs take the director's input: the director works in
// them, and their questions stand inside them.
struct AnyStep {
    QString name;
    std::function<std::shared_ptr<void>()> begin;
    bool handedOver = false;
};

std::vector<AnyStep> everyStep() {
    std::vector<AnyStep> steps;
    for (const StepKind kind : LongStep::kinds())
        steps.push_back({QStringLiteral("step \"%1\"").arg(LongStep::describe(kind)),
                         [kind] { return std::make_shared<LongStep>(kind); }});
    for (const WaitKind kind : WindowWait::kinds())
        steps.push_back({QStringLiteral("wait \"%1\"").arg(WindowWait::describe(kind)),
                         [kind] { return std::make_shared<WindowWait>(kind); },
                         kind == WaitKind::TerminalFirmware || kind == WaitKind::Tm2Firmware});
    return steps;
}

// A modal dialog run to its end; the director accepts it once it stands, after what its showing
// brought. A dialog still standing a minute on counts as neither refused nor accepted.
int runDialog() {
    QDialog dialog;
    dialog.setModal(true);
    QTimer::singleShot(0, &dialog, [&dialog] {
        QTimer::singleShot(0, &dialog, [&dialog] {
            if (dialog.isVisible())
                dialog.accept();
        });
    });
    QTimer::singleShot(60000, &dialog, [&dialog] { dialog.done(7); });
    return dialog.exec();
}

// Inside every step a question takes its default answer without the director, a notice waits
// for the step's end and a dialog is turned away; handed over to the director, the step lets
// each of them stand and be answered.
TEST(LongStep, InsideEveryStepAWindowIsRefusedUnlessTheStepHandsItselfOver) {
    const std::vector<AnyStep> steps = everyStep();
    ASSERT_EQ(steps.size(), LongStep::kinds().size() + WindowWait::kinds().size());
    for (const AnyStep& step : steps) {
        SCOPED_TRACE(step.name.toStdString());
        prompts().clear();
        {
            const std::shared_ptr<void> under = step.begin();
            if (step.handedOver) {
                EXPECT_TRUE(LongStep::windowsAllowed());
                prompts().answerMessage(PromptResult::Yes);
                EXPECT_EQ(MsgBox("Abort?", PromptButtons::YesNo, PromptIcon::Question, {}, 2),
                          PromptResult::Yes);
                EXPECT_EQ(runDialog(), QDialog::Accepted);
                continue;
            }
            EXPECT_FALSE(LongStep::windowsAllowed());
            EXPECT_EQ(MsgBox("Erase?", PromptButtons::YesNo, PromptIcon::Question, {}, 2),
                      PromptResult::No);
            // Its default, wherever it stands: not the last button.
            EXPECT_EQ(MsgBox("Keep?", PromptButtons::YesNo, PromptIcon::Question, {}, 1),
                      PromptResult::Yes);
            EXPECT_EQ(MsgBox("Loaded.", PromptButtons::Ok), PromptResult::Ok);
            EXPECT_EQ(PromptService::current().input({"Table?", {}, "1"}), std::nullopt);
            EXPECT_EQ(runDialog(), QDialog::Rejected);
            EXPECT_EQ(prompts().refused(),
                      QStringList({"Erase?", "Keep?", "Loaded.", "Table?"}));
            EXPECT_TRUE(prompts().messages().empty());

            prompts().answerMessage(PromptResult::Yes);
            prompts().answerInput(QStringLiteral("4"));
            const LongStep::HandOver toTheDirector;
            EXPECT_TRUE(LongStep::windowsAllowed());
            EXPECT_EQ(MsgBox("Erase?", PromptButtons::YesNo, PromptIcon::Question, {}, 2),
                      PromptResult::Yes);
            EXPECT_EQ(PromptService::current().input({"Table?", {}, "1"}), QStringLiteral("4"));
            EXPECT_EQ(runDialog(), QDialog::Accepted);
            {
                // A step begun inside the hand-over is not handed over.
                const LongStep inner(QStringLiteral("the inner step"));
                EXPECT_FALSE(LongStep::windowsAllowed());
            }
            EXPECT_TRUE(LongStep::windowsAllowed());
        }
        ASSERT_EQ(prompts().messages().size(), 1u);
        prompts().answerMessage(PromptResult::Ok);
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(prompts().messages().size(), 2u);
        EXPECT_EQ(prompts().messages().back().text, "Loaded.") << "the notice after the step";
        EXPECT_EQ(prompts().refused().size(), 4);
    }
    EXPECT_TRUE(LongStep::windowsAllowed());
    EXPECT_EQ(runDialog(), QDialog::Accepted);
}

// A hand-over ends with its scope; a step's end ends it too.
TEST(LongStep, AHandOverLastsAsLongAsItsScope) {
    const LongStep outer(StepKind::CommandLine);
    {
        const LongStep::HandOver asks;
        EXPECT_TRUE(LongStep::windowsAllowed());
        {
            const LongStep::HandOver again;
            EXPECT_TRUE(LongStep::windowsAllowed());
        }
        EXPECT_TRUE(LongStep::windowsAllowed());
    }
    EXPECT_FALSE(LongStep::windowsAllowed());
}

// A dialog of the program meets the rule before anything of it runs: inside a step it is neither
// loaded nor shown; outside one it loads its form, then stands until the director answers.
class LoadedDialog final : public QDialog, public LoadedWhenOpened {
public:
    void Form_Load() override {
        ++loads;
        QTimer::singleShot(0, this, [this] {
            shownWhenAnswered = isVisible();
            accept();
        });
    }
    int loads = 0;
    bool shownWhenAnswered = false;
};

TEST(LongStep, ADialogTurnedAwayInsideAStepIsNeitherLoadedNorShown) {
    LoadedDialog dialog;
    {
        const LongStep step(StepKind::StationLoad);
        EXPECT_EQ(RunModal(dialog), QDialog::Rejected);
        EXPECT_EQ(dialog.loads, 0);
        EXPECT_FALSE(dialog.shownWhenAnswered);
    }
    EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.loads, 1);
    EXPECT_TRUE(dialog.shownWhenAnswered);
}

} // namespace
