// The platform layer's questions and captions read in the director's language, from the text
// table's words, and in English as they always read.

#include "common/PlatformWords.h"
#include "common/ProgramState.h"
#include "common/Texts.h"
#include "fixtures/FailingSyncs.h"
#include "fixtures/FaultyDisk.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/PdfFileOffer.h"
#include "platform/SettingsStore.h"
#include "support/FakePrintServer.h"
#include "support/TestHarness.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

using namespace tally;

namespace {

// What the PDF offer shows, in the order it shows it.
struct OfferWords {
    QString question; // no printer: a PDF file instead?
    QString caption;  // the file dialog's
    QString filter;
    QString replace; // the completed name is a file already: its name, then the question
};

// The name typed: one the question takes as it is, placeholders and all.
QString typedName() {
    return tmtest::tempRoot() + "/%1 monday";
}

// Prints on a computer without a printer: a PDF file is taken, typed without its extension,
// and the completed name is a file already, which is kept.
OfferWords offerAsShown() {
    const QString typed = typedName();
    tmtest::writeTextFile(typed + ".pdf", "last Monday's scores");
    tmtest::prompts().clear();
    tmtest::prompts().answerMessage(PromptResult::Yes);
    tmtest::prompts().answerSaveFile(typed);
    tmtest::prompts().answerMessage(PromptResult::No);
    const tmtest::FakePrintSystem noPrinter(tmtest::FakePrintServer::answering({}, {}, {}),
                                            PrintSystem::kBound);
    EXPECT_EQ(DefaultPrinterOrPdfFile(), std::nullopt);
    const auto& messages = tmtest::prompts().messages();
    const auto& files = tmtest::prompts().fileRequests();
    if (messages.size() != 2 || files.size() != 1) {
        ADD_FAILURE() << "asked " << messages.size() << " questions, " << files.size() << " files";
        return {};
    }
    return {messages[0].text, files[0].caption, files[0].filter, messages[1].text};
}

} // namespace

TEST(PlatformWordsTest, ThePdfOfferReadsInTheLanguageFromTheTablesWords) {
    const PlatformWords words;
    const QString named = typedName() + ".pdf\r";
    const OfferWords english{"No printer is installed. Print to a PDF file instead?",
                             "Print to a PDF file", "PDF file|*.pdf",
                             named + "File already exists. Overwrite existing file?"};
    for (const Language language : {English, German, French, Turkish}) {
        SCOPED_TRACE(language);
        ProgramStatus.CurrentLanguage = language;
        const auto table = [language](int id) { return TextEntry(language * 4000 + id); };
        const OfferWords expected =
            language == English
                ? english
                : OfferWords{table(1715), table(1714), table(1711) + "|*.pdf", named + table(1131)};
        const OfferWords shown = offerAsShown();
        const bool translated = language != English; // no English left
        for (const auto field : {&OfferWords::question, &OfferWords::caption, &OfferWords::filter,
                                 &OfferWords::replace}) {
            EXPECT_EQ(shown.*field, expected.*field);
            EXPECT_EQ(shown.*field != english.*field, translated) << (shown.*field).toStdString();
        }
    }
}

// The notice of a folder the program does not use: the table's sentence in each language, the
// folder and why as given; in English as the platform writes it.
TEST(PlatformWordsTest, TheFolderNoticeReadsInTheLanguageFromTheTablesWords) {
    const QString problem = "/data/run: anyone may write in the folder";
    const struct {
        FolderUse use;
        std::vector<int> off; // what goes without the folder, sentence by sentence
    } uses[] = {{FolderUse::DataFiles, {1731, 1735}},
                {FolderUse::Meeting, {1732}},
                {FolderUse::Settings, {1733}}};
    QStringList platformsOwn;
    for (const auto& u : uses)
        platformsOwn << FolderNotUsedText(problem, u.use);
    const PlatformWords words;
    for (const Language language : {English, German, French}) {
        const auto table = [language](int id) { return TextEntry(language * 4000 + id); };
        ProgramStatus.CurrentLanguage = language;
        for (size_t i = 0; i < std::size(uses); ++i) {
            SCOPED_TRACE(testing::Message() << language << ", text " << uses[i].off.front());
            QStringList off;
            for (const int id : uses[i].off)
                off << table(id);
            const QString told = FolderNotUsedText(problem, uses[i].use);
            EXPECT_EQ(told, table(1730).arg(problem, off.join(u' ')));
            EXPECT_EQ(told == platformsOwn[int(i)], language == English);
        }
    }
}

// A settings file that is refused (here a pipe at its name) is said in the director's language.
TEST(PlatformWordsTest, TheRefusedSettingsFileIsSaidInTheLanguage) {
    const PlatformWords words;
    ProgramStatus.CurrentLanguage = German;
    SettingsStore::privateFolder();
    const QString file = SettingsStore::filePath("WTCP");
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    EXPECT_THROW(SettingsStore::save("WTCP", "Settings", "Port", "1"), TmError);
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    const QString told = tmtest::prompts().messages()[0].text;
    EXPECT_TRUE(told.startsWith(GetText(1734).section("%2", 0, 0).arg(file))) << told.toStdString();
    EXPECT_TRUE(told.endsWith(GetText(1734).section("%2", 1))) << told.toStdString();
}

// A save the disk did not confirm is said in the director's language too.
TEST(PlatformWordsTest, TheUnconfirmedSettingsSaveIsSaidInTheLanguage) {
    const PlatformWords words;
    ProgramStatus.CurrentLanguage = German;
    SettingsStore::save("WTCP", "Settings", "Port", "1");
    tmtest::prompts().answerMessage(PromptResult::Ok);
    {
        const tmtest::FaultyDisk disk; // the stand-in that asks which syncs fail
        const tmtest::FailingSyncs failing(
            QFileInfo(SettingsStore::privateFolder()).canonicalFilePath(),
            tmtest::FailingSyncs::Calls::Fsync);
        SettingsStore::save("WTCP", "Settings", "Port", "2");
    }
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    const QString told = tmtest::prompts().messages()[0].text;
    const QString file = SettingsStore::filePath("WTCP");
    EXPECT_TRUE(told.startsWith(GetText(1736).section("%2", 0, 0).arg(file))) << told.toStdString();
    EXPECT_TRUE(told.endsWith(GetText(1736).section("%2", 1))) << told.toStdString();
}

// Without the words of the table (a layer that installs none, or once they are gone), the
// platform's own English stands.
TEST(PlatformWordsTest, WithoutThemThePlatformsEnglishStands) {
    ProgramStatus.CurrentLanguage = German;
    {
        const PlatformWords words;
        EXPECT_EQ(offerAsShown().caption, GetText(1714));
    }
    EXPECT_EQ(offerAsShown().caption, "Print to a PDF file");
}
