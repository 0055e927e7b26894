#include "common/Log.h"
#include "common/PagerList.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "support/FileSizeLimit.h"
#include "support/TestHarness.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tally;

namespace {

const QByteArray kThreePagers = "\"PagerNumber\",\"PagerSections\"\r\n"
                                "\"0004711\",\"A,B,AA\"\r\n"
                                "\"0012345\",\"-1\"\r\n"
                                "\"0123456\",\"999\"\r\n";

QString listPath() {
    return GetTMProfileLocation() + "/MyPagers.csv";
}
QByteArray fileBytes() {
    QFile file(listPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SectionA final : public SectionLetterSource {
public:
    QString letterOf(int) const override { return "A"; }
};

} // namespace

TEST(PagerListFile, IsWrittenAndReadBackWithTheCodesAsWords) {
    const std::vector<PagerEntry> entries = {
        {"0004711", "A,B,AA"}, {"0012345", "Not active"}, {"0123456", "All sections"}};
    WritePagerList(entries);
    EXPECT_EQ(fileBytes(), kThreePagers);
    EXPECT_EQ(ReadPagerList(), entries);
    // The words of another language stand for the same codes.
    SetLanguage(French);
    std::vector<PagerEntry> translated = entries;
    translated[1].sections = GetText(2505);
    translated[2].sections = GetText(2504);
    WritePagerList(translated);
    EXPECT_EQ(fileBytes(), kThreePagers);
}

TEST(PagerListFile, AMissingOrEmptyListHasNoPagers) {
    EXPECT_TRUE(ReadPagerList().empty());
    tmtest::writeTextFile(listPath(), "\"PagerNumber\",\"PagerSections\"\r\n");
    EXPECT_TRUE(ReadPagerList().empty());
    // A damaged last line keeps the pagers before it.
    tmtest::writeTextFile(listPath(), "h\r\n\"0000012\",\"A\"\r\n\"0000013\"\r\n");
    EXPECT_EQ(ReadPagerList(), (std::vector<PagerEntry>{{"0000012", "A"}}));
    EXPECT_EQ(tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log"), "");
}

TEST(PagerListFile, TheLookupTakesWholeLettersAndAllSections) {
    tmtest::writeTextFile(listPath(), "h\r\n\"0000001\",\"A,B\"\r\n\"0000002\",\"AA\"\r\n"
                                      "\"0000003\",\"999\"\r\n\"0000004\",\"-1\"\r\n");
    EXPECT_EQ(GetPagersForSection(1, SectionA()), QStringList({"0000001", "0000003"}));
}

TEST(PagerListFile, APagerNumberThatIsNoNumberIsSkippedWithALogLine) {
    tmtest::writeTextFile(listPath(), "h\r\n\"12\x19x\",\"A\"\r\n\"12345678\",\"999\"\r\n"
                                      "\"0000005\",\"A\"\r\n\"\",\"A\"\r\n");
    EXPECT_EQ(GetPagersForSection(1, SectionA()), QStringList({"0000005"}));
    const QString log = tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log");
    EXPECT_EQ(log.count("\r\n"), 3) << log.toStdString();
    EXPECT_TRUE(log.contains("module=GetPagersForSection; pager number \"12345678\" skipped"));
}

TEST(PagerListFile, AWriteCutShortLeavesTheListThatWasThere) {
    tmtest::writeTextFile(listPath(), kThreePagers);
    std::vector<PagerEntry> many;
    for (int k = 0; k < 40; ++k)
        many.push_back({QString::number(1000000 + k), "A,B,AA"});
    const tmtest::FileSizeLimit limit(128);
    EXPECT_THROW(WritePagerList(many), TmError);
    EXPECT_EQ(fileBytes(), kThreePagers);
}

// A line that does not hold a pager number and its sections is skipped and said, and never
// gives its field to the pagers after it: the line stands first, alone and last.
TEST(PagerListFile, ALineWithoutItsTwoFieldsIsSkippedAndSaid) {
    const struct {
        const char* name;
        QByteArray lines; // after the header
        std::vector<PagerEntry> pagers;
        QStringList skipped; // the start of each description, before the file's path
    } cases[] = {
        {"one field first",
         "\"0000009\"\r\n\"0000010\",\"A\"\r\n\"0000011\",\"B\"\r\n",
         {{"0000010", "A"}, {"0000011", "B"}},
         {"line 2 of "}},
        {"one field alone", "\"0000009\"\r\n", {}, {"line 2 of "}},
        {"one field last",
         "\"0000010\",\"A\"\r\n\"0000009\"\r\n",
         {{"0000010", "A"}},
         {"line 3 of "}},
        {"three fields between",
         "\"0000010\",\"A\"\r\n\"0000009\",\"A\",\"B\"\r\n"
         "\"0000011\",\"B\"\r\n",
         {{"0000010", "A"}, {"0000011", "B"}},
         {"line 3 of "}},
        {"a comma at the end is an empty second field", "\"0000010\",\r\n", {{"0000010", ""}}, {}},
        {"blank lines are no pagers", "\r\n\"0000010\",\"A\"\r\n  \r\n", {{"0000010", "A"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tmtest::writeTextFile(listPath(), "\"PagerNumber\",\"PagerSections\"\r\n" + c.lines);
        QStringList skipped;
        EXPECT_EQ(ReadPagerList(&skipped), c.pagers);
        ASSERT_EQ(skipped.size(), c.skipped.size()) << skipped.join('\n').toStdString();
        for (qsizetype at = 0; at < skipped.size(); ++at)
            EXPECT_TRUE(skipped[at].startsWith(c.skipped[at] + listPath()))
                << skipped[at].toStdString();
    }
    EXPECT_EQ(tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log"), "");

    // The lookup reads the same pagers, and says the line in the error log once for as long as
    // the file skips it, though a lookup runs for every page; a file changed to skip another line
    // says that one.
    tmtest::writeTextFile(listPath(), "h\r\n\"0000009\"\r\n\"0000010\",\"A\"\r\n");
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(GetPagersForSection(1, SectionA()), QStringList({"0000010"}));
    EXPECT_EQ(tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log").count("\r\n"), 1);
    tmtest::writeTextFile(listPath(), "h\r\n\"0000010\",\"A\"\r\n\"0000008\"\r\n");
    for (int call = 0; call < 2; ++call)
        EXPECT_EQ(GetPagersForSection(1, SectionA()), QStringList({"0000010"}));
    EXPECT_EQ(tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log").count("\r\n"), 2);
    EXPECT_TRUE(tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log")
                    .contains("line 3 of " + listPath() +
                              " holds 1 field where a pager number and its sections are 2, and "
                              "is skipped: \"0000008\""));
    EXPECT_TRUE(tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log")
                    .contains("module=GetPagersForSection; line 2 of " + listPath() +
                              " holds 1 field where a pager number and its sections are 2, and "
                              "is skipped: \"0000009\""));
}

// A list saved as UTF-16 holds no line the code page reads as a pager: it is recognised by its
// NUL bytes, said to the director once, and each lookup writes one line of its own.
TEST(PagerListFile, AListSavedAsUtf16IsSaidOnce) {
    const QString text = QString::fromLatin1(kThreePagers);
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    tmtest::writeTextFile(listPath(), utf16);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    for (int call = 0; call < 3; ++call)
        EXPECT_TRUE(GetPagersForSection(1, SectionA()).isEmpty());
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.contains("UTF-16"));
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.contains("holds NUL bytes"));
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.contains(listPath()));
    EXPECT_EQ(tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log").count("\r\n"), 3);
}
