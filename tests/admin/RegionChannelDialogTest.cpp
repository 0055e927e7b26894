// Setting the simulated base station's region and channel.

#include "admin/ChannelSelectionDialog.h"
#include "admin/RegionSelectionDialog.h"
#include "admin/ServerInformationView.h"

#include "AdminFixture.h"
#include "common/ProgramState.h"
#include "database/SessionHandle.h"
#include "platform/SettingsStore.h"

#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// Stands in for the window that shows the server's data and keeps the last values it was given.
// The region starts at 0, so a test can tell that no region was ever reported.
class RecordedInformation final : public ServerInformationView {
public:
    QString channel;
    int region = 0;
    void showChannel(const QString& text) override { channel = text; }
    void showRegion(int number) override { region = number; }
};

class RegionChannel : public tmtest::Admin {
protected:
    // Replaces the station with one already set to this region and channel. Both are narrowed to a
    // byte, so they must lie between 0 and 255.
    void useRegion(int region, int channel, int protocolLevel = 5) {
        sim::StationOptions options;
        options.region = uint8_t(region);
        options.channel = uint8_t(channel);
        options.protocolLevel = protocolLevel;
        useStation(options);
    }
    // Chooses the region at its list position and sets it, with its box answered.
    static void setRegion(frmRegionSelection& dialog, int region) {
        // Regions count from 1 and list positions from 0, so region 2 is chosen at index 1.
        dialog.findChild<QComboBox*>("cboRegion")->setCurrentIndex(region - 1);
        tmtest::prompts().answerMessage(PromptResult::Ok);
        dialog.setRegion();
    }
    // The fallback "unset" lets a test tell a setting that was never written from one that was
    // written.
    static QString setting(const char* key) {
        return SettingsStore::get(kSettingsApp, "Settings", key, "unset");
    }

    RecordedInformation information;

private:
    // Declared after the recorder it refers to: members are destroyed in reverse order, so the
    // installation ends while the recorder still exists.
    const ServerInformationView::ScopedInstall m_information{information};
};

// Every case starts from region 3 and channel 200, so both values have to change to pass. For
// region 5 the first channel also depends on the protocol level: 8 at level 1, 16 at level 2 and 0
// at level 0.
TEST_F(RegionChannel, EachRegionIsSetWithTheFirstChannelOfItsPlan) {
    struct Case {
        int region;
        int protocolLevel;
        int channel;
    } const cases[] = {{1, 5, 0}, {2, 5, 128}, {4, 5, 193}, {5, 1, 8}, {5, 2, 16}, {5, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.region << " at level " << c.protocolLevel);
        useRegion(3, 200, c.protocolLevel);
        frmRegionSelection dialog;
        setRegion(dialog, c.region);
        EXPECT_EQ(station().options().region, c.region);
        EXPECT_EQ(station().options().channel, c.channel);
        // The view gets the channel's place within the plan, so it reads "0" even where the
        // station holds 128 or 193.
        EXPECT_EQ(information.channel, "0");
        EXPECT_EQ(information.region, c.region);
        EXPECT_EQ(dialog.findChild<QLabel*>("lblRegion")->text(), GetRegionName(c.region));
        tmtest::prompts().clear();
    }
    // The log grows over all cases; its first two lines belong to the first one, region 1.
    EXPECT_EQ(logLines("TMProLog.log").mid(0, 2),
              (QStringList{"Server region set to Europe", "Server channel set to 0"}));
}

TEST_F(RegionChannel, ARefusedRegionShowsTheCodeAndChangesNothing) {
    useRegion(1, 3);
    frmRegionSelection dialog;
    // Injected after the dialog is built, so that the refusal meets the command that sets the
    // region.
    station().inject(refusal(19));
    setRegion(dialog, 2);
    EXPECT_TRUE(
        tmtest::prompts().messages().back().text.startsWith("Failed to update regional settings."));
    EXPECT_TRUE(tmtest::prompts().messages().back().text.endsWith("Error: 19"));
    EXPECT_EQ(station().options().region, 1);
    // Still the recorder's starting value, so the view was not told of a region that the station
    // refused.
    EXPECT_EQ(information.region, 0);
}

TEST_F(RegionChannel, ClosingWithoutARegionWhileTheStationHasNoneEndsTheProgram) {
    for (const bool regionSet : {false, true}) {
        SCOPED_TRACE(regionSet);
        useRegion(0, 0);
        // A global flag, put back in each pass so that a value from the pass before cannot decide
        // the result.
        ProgramStatus.ProgramEnding = false;
        frmRegionSelection dialog;
        if (regionSet)
            setRegion(dialog, 1);
        dialog.reject();
        EXPECT_EQ(ProgramStatus.ProgramEnding, !regionSet);
    }
}

// In the first case region 2 is set and the list then moved to region 1, and the question still
// comes. In the second the list shows region 2 at the close, but region 1 was set, so nothing is
// asked.
TEST_F(RegionChannel, TheNotationQuestionFollowsTheRegionSetNotTheListAtClose) {
    struct Case {
        const char* name;
        int set;
        int listedAtClose;
        bool asked;
    } const cases[] = {
        {"North America, then the list changed", 2, 1, true},
        {"Europe, then the list shows North America", 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useRegion(1, 0);
        frmRegionSelection dialog;
        setRegion(dialog, c.set);
        dialog.findChild<QComboBox*>("cboRegion")->setCurrentIndex(c.listedAtClose - 1);
        if (c.asked)
            tmtest::prompts().answerMessage(PromptResult::No);
        // Setting the region has already shown a box of its own, so only messages added by the
        // close are counted.
        const size_t before = tmtest::prompts().messages().size();
        dialog.reject();
        EXPECT_EQ(tmtest::prompts().messages().size() - before, c.asked ? 1u : 0u);
        EXPECT_EQ(setting("ResultTPC"), "unset");
    }
}

TEST_F(RegionChannel, YesToTheNotationQuestionWritesTheThreeSettingsAndRefreshesTheViews) {
    useRegion(1, 0);
    OpenSession.SessionOpen = true;
    frmRegionSelection dialog;
    setRegion(dialog, 2);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    dialog.reject();
    EXPECT_EQ(tmtest::prompts().messages().back().defaultButton, 1);
    EXPECT_EQ(setting("ResultEntry"), "2");
    EXPECT_EQ(setting("ResultTPC"), "2");
    EXPECT_EQ(setting("EraseRecords"), "yes");
    EXPECT_EQ(passViews.resultRefreshes, 1);
}

// The number shown is the channel less the first of its region's plan: 130 in region 2, whose plan
// starts at 128, gives "2". Channel 100 lies outside the eight channels of region 1, so the label
// shows "?" and the list has nothing selected.
TEST_F(RegionChannel, TheCurrentChannelIsShownInItsRegionsPlanOrAsAQuestionMark) {
    struct Case {
        int region;
        int channel;
        int protocolLevel;
        int items;
        const char* shown;
    } const cases[] = {
        {3, 200, 5, 64, "8"}, {2, 130, 5, 128, "2"}, {5, 0, 0, 3, "0"}, {1, 100, 5, 8, "?"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        useRegion(c.region, c.channel, c.protocolLevel);
        frmChannelSelection dialog;
        dialog.readCurrentChannel();
        const QComboBox* channels = dialog.findChild<QComboBox*>("cboChannel");
        EXPECT_EQ(channels->count(), c.items);
        EXPECT_EQ(dialog.findChild<QLabel*>("lblChannel")->text(), c.shown);
        // Wrapping one side in a QString compares the texts; two plain character pointers would be
        // compared by address.
        EXPECT_EQ(channels->currentText(), c.shown == QString("?") ? "" : c.shown);
        tmtest::prompts().clear();
    }
}

TEST_F(RegionChannel, AFailedReadShowsAQuestionMarkAndSettingStillWorks) {
    useRegion(2, 128);
    frmChannelSelection dialog;
    station().inject(refusal(10));
    tmtest::prompts().answerMessage(PromptResult::Ok);
    dialog.readCurrentChannel();
    // Stops here if no box was shown, since taking the last element of an empty list is undefined.
    ASSERT_FALSE(tmtest::prompts().messages().empty());
    EXPECT_EQ(tmtest::prompts().messages().back().text,
              "Failed to retrieve current channel settings.");
    EXPECT_EQ(dialog.findChild<QLabel*>("lblChannel")->text(), "?");

    // Index 5 in region 2 means channel 128 + 5 = 133, so the list must hold that region's
    // channels even though reading the current one failed.
    dialog.findChild<QComboBox*>("cboChannel")->setCurrentIndex(5);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    dialog.setChannel();
    EXPECT_EQ(station().options().channel, 133);
    EXPECT_EQ(station().options().region, 2);
    EXPECT_EQ(information.channel, "5");
    EXPECT_EQ(logLines("TMProLog.log").last(), "Server channel set to 5.");
}

} // namespace
