// The notices of the program's own files that cannot be kept read in the director's language,
// each in the order of its own sentences, and go once a write goes through.

#include "common/KeptFilesNotice.h"
#include "common/MainWindowStatus.h"
#include "common/ProgramState.h"
#include "common/Texts.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;

TEST(KeptFilesNotice, ReadsInTheLanguageAndGoesEvenAfterASwitch) {
    StatusPanelBar bar(nullptr, 7);
    StatusWidgetSet widgets;
    widgets.setMainWindowWidgets(&bar, nullptr);
    const StatusWidgets::ScopedInstall installed(widgets);
    const QString failure = " (/data/store: No space left on device). ";
    const struct {
        KeptFiles kind;
        int head;            // files that cannot be written
        int unconfirmedHead; // a write the disk did not confirm
        int cost;
    } kinds[] = {
        {KeptFiles::Logs, 1716, 1720, 1724},
        {KeptFiles::UploadStore, 1717, 1721, 1725},
        {KeptFiles::DeadLetters, 1718, 1722, 1726},
        {KeptFiles::DirectorCalls, 1719, 1723, 1727},
    };
    for (const Language language : {German, French}) {
        const auto table = [language](int id) { return TextEntry(language * 4000 + id); };
        for (const auto& k : kinds) {
            SCOPED_TRACE(testing::Message() << language << ", text " << k.head);
            ProgramStatus.CurrentLanguage = language;
            NoteKeptFilesFailing(k.kind, "/data/store", "No space left on device");
            EXPECT_EQ(bar.panel(3)->text(), table(k.head) + failure + table(k.cost));
            EXPECT_NE(table(k.head), EnglishText(k.head)) << "no English left";
            // The language switched while the notice is shown: it still goes.
            ProgramStatus.CurrentLanguage = English;
            NoteKeptFilesWritten(k.kind);
            EXPECT_EQ(bar.panel(3)->text(), "");
            ProgramStatus.CurrentLanguage = language;
            NoteKeptFilesUnconfirmed(k.kind, "/data/store", "No space left on device");
            EXPECT_EQ(bar.panel(3)->text(), table(k.unconfirmedHead) + failure + table(1728));
            NoteKeptFilesWritten(k.kind);
            EXPECT_EQ(bar.panel(3)->text(), "");
        }
    }
}
