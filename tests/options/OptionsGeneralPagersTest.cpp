#include "common/PagerList.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "link/DeviceLister.h"
#include "link/LinkPorts.h"
#include "options/OptionsGeneral.h"
#include "pager/DirectorPager.h"
#include "pager/PagerFixture.h"
#include "pager/frmPagers.h"
#include "platform/Paths.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tally;

namespace {

class OneAdapter final : public SystemSerialDevices {
public:
    std::vector<SerialDevice> list() const override {
        SerialDevice device;
        device.path = "/dev/ttyUSB7";
        device.hardwareId = "FTDIBUS\\COMPORT&VID_2A3F&PID_0001";
        return {device};
    }
};

// The general options' pager tab over a pager list of two entries, with the transmitter
// in-process behind the pager port.
class PagerTab : public testing::Test {
protected:
    PagerTab() {
        WritePagerList({{"0000010", "A,B"}, {"0000020", GetText(2504)}});
        before = fileBytes();
        pager.Init();
        dialog.Form_Load();
    }
    static QString listPath() { return JoinPath(GetTMProfileLocation(), "MyPagers.csv"); }
    static QByteArray fileBytes() {
        QFile file(listPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The pager dialog answers with this number and sections, as after OK.
    void answerPagerDialog(const QString& number, const QString& sections) {
        dialog.runPagerDialog = [number, sections](frmPagers& pagerDialog) {
            pagerDialog.RequiredAction = pagerDialog.RequiredAction == frmPagers::AddPager
                                             ? frmPagers::Added
                                             : frmPagers::Edited;
            pagerDialog.pagerNumber = number;
            pagerDialog.pagerSections = sections;
        };
    }
    QPushButton* testButton() const { return dialog.findChild<QPushButton*>("cmdSendTestMessage"); }
    QStringList sentTo() const {
        QStringList addresses;
        for (const sim::PagerFrame& frame : station.frames())
            addresses << QString::fromLatin1(frame.address);
        return addresses;
    }

    sim::PagerStation station;
    tmtest::StationLine line{station};
    tmtest::NotedPause pause;
    OneAdapter adapter;
    const SystemSerialDevices::ScopedInstall adapterInstalled{adapter};
    const StepPause::ScopedInstall pauseInstalled{pause};
    const LinkPorts::ScopedInstall lineInstalled{1, line};
    DirectorPager pager;
    frmOptionsGeneral dialog{&pager};
    QByteArray before;
    tmtest::ScriptedPromptService& prompts = tmtest::prompts();
};

TEST_F(PagerTab, DuplicateNumbersAreRefused) {
    answerPagerDialog("0000010", "C");
    prompts.answerMessage(PromptResult::Ok);
    dialog.cmdAddPager_Click();
    EXPECT_EQ(prompts.messages().back().text, GetText(1175));
    EXPECT_FALSE(dialog.PagerTabIsDirty());

    // The second entry edited to the number of the first.
    dialog.findChild<QTreeWidget*>("lvwPagers")
        ->setCurrentItem(dialog.findChild<QTreeWidget*>("lvwPagers")->topLevelItem(1));
    prompts.answerMessage(PromptResult::Ok);
    dialog.cmdEditPager_Click();
    EXPECT_EQ(prompts.messages().back().text, "The changed Pagernumber already exists");
    EXPECT_FALSE(dialog.PagerTabIsDirty());
    const std::vector<PagerEntry> unchanged{{"0000010", "A,B"}, {"0000020", GetText(2504)}};
    EXPECT_EQ(dialog.pagerEntries(), unchanged);

    // Its own number again is no duplicate.
    answerPagerDialog("0000020", "C");
    dialog.cmdEditPager_Click();
    EXPECT_TRUE(dialog.PagerTabIsDirty());
    const std::vector<PagerEntry> edited{{"0000010", "A,B"}, {"0000020", "C"}};
    EXPECT_EQ(dialog.pagerEntries(), edited);
}

TEST_F(PagerTab, TheFileIsRewrittenOnlyByOkAfterAChange) {
    answerPagerDialog("0000030", "D");
    dialog.cmdAddPager_Click();
    dialog.cmdCancel_Click();
    EXPECT_EQ(fileBytes(), before);

    // Only the paging box: the setting is stored, the file is not written at all.
    const QDateTime old(QDate(2020, 1, 1), QTime(12, 0));
    {
        QFile file(listPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    dialog.Form_Load();
    dialog.findChild<QCheckBox*>("chkUsePager")->setChecked(true);
    dialog.cmdOK_Click();
    EXPECT_EQ(GetPagingSystem(), true);
    EXPECT_EQ(QFileInfo(listPath()).lastModified(), old);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A line of the list without its two fields is said when the tab shows the list, and no
// pager after it takes its field: an OK after a change writes the pagers as they were.
TEST_F(PagerTab, ALineWithoutItsFieldsShiftsNoPager) {
    tmtest::writeTextFile(listPath(), "\"PagerNumber\",\"PagerSections\"\r\n"
                                      "\"0000009\"\r\n"
                                      "\"0000010\",\"A\"\r\n");
    prompts.answerMessage(PromptResult::Ok);
    dialog.Form_Load();
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.messages()[0].text.startsWith(
        "The pager list shows only the pagers it can read; saving a change leaves out what it "
        "cannot:\rline 2 of "))
        << prompts.messages()[0].text.toStdString();
    const std::vector<PagerEntry> read{{"0000010", "A"}};
    EXPECT_EQ(dialog.pagerEntries(), read);
    answerPagerDialog("0000030", "D");
    dialog.cmdAddPager_Click();
    dialog.cmdOK_Click();
    EXPECT_EQ(fileBytes(), "\"PagerNumber\",\"PagerSections\"\r\n"
                           "\"0000010\",\"A\"\r\n"
                           "\"0000030\",\"D\"\r\n");
}

// Quotes in a hand-edited list, in an unquoted field and doubled in a quoted one, are written
// so that the next reading gives the same fields.
TEST_F(PagerTab, QuotesInAFieldSurviveTheSave) {
    {
        QFile file(listPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("\"PagerNumber\",\"PagerSections\"\r\n"
                   "1,A\"x\r\n"
                   "\"0000020\",\"B\"\"C\"\r\n");
    }
    dialog.Form_Load();
    const std::vector<PagerEntry> handEdited{{"0000020", "B\"C"}, {"1", "A\"x"}};
    EXPECT_EQ(dialog.pagerEntries(), handEdited);
    answerPagerDialog("0000030", "D");
    dialog.cmdAddPager_Click();
    dialog.cmdOK_Click();
    EXPECT_EQ(fileBytes(), "\"PagerNumber\",\"PagerSections\"\r\n"
                           "\"0000020\",\"B\"\"C\"\r\n"
                           "\"1\",\"A\"\"x\"\r\n"
                           "\"0000030\",\"D\"\r\n");
    const std::vector<PagerEntry> saved{{"0000020", "B\"C"}, {"1", "A\"x"}, {"0000030", "D"}};
    EXPECT_EQ(ReadPagerList(), saved);
}

TEST_F(PagerTab, AListThatCannotBeWrittenIsNamedAndTheDialogStaysOpen) {
    // A folder where the file should be: nothing can take its place.
    QFile::remove(listPath());
    QDir().mkdir(listPath());
    answerPagerDialog("0000030", "D");
    dialog.cmdAddPager_Click();
    prompts.answerMessage(PromptResult::Ok);
    dialog.setResult(-1);
    dialog.cmdOK_Click();
    EXPECT_TRUE(prompts.messages().back().text.contains(listPath()));
    EXPECT_EQ(dialog.result(), -1);
    EXPECT_TRUE(dialog.PagerTabIsDirty());
    EXPECT_TRUE(QFileInfo(listPath()).isDir());
}

TEST_F(PagerTab, TheTestMessageGoesOutAtOnceAndFollowsTheTransmitter) {
    EXPECT_TRUE(testButton()->isEnabled());
    pager.enqueue("0000099", "waiting call");
    dialog.cmdSendTestMessage_Click(); // selected: the first entry
    EXPECT_EQ(sentTo(), QStringList{"0000099"});
    pager.ReceiveTick();
    EXPECT_EQ(sentTo(), (QStringList{"0000099", "0000010"}));
    EXPECT_EQ(QString::fromLatin1(station.frames().back().message),
              GetText(1699).replace("%p", "0000010"));

    dialog.setTransmitterIsConnected(false);
    EXPECT_FALSE(testButton()->isEnabled());
    dialog.setTransmitterIsConnected(true);
    EXPECT_TRUE(testButton()->isEnabled());
}

} // namespace
