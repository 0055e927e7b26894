/*
 * Checks small helpers for text, files, system folders, the pager list and sounds. The text tests
 * compare results with fixed tables, while the others work on files below tmtest::tempRoot() and
 * often read ErrLog.log back, because a failure there is reported as a return value and a log
 * line. Pager tests write MyPagers.csv and let Letters supply the section's letter. Sound tests
 * install a RecordingPlayer that notes the paths it is given. Comparisons with the whole log need
 * a log that is empty when the test starts.
 */
#include "common/FileHelpers.h"
#include "common/Log.h"
#include "common/PagerList.h"
#include "common/Settings.h"
#include "common/SystemFolders.h"
#include "common/TextHelpers.h"
#include "platform/Error.h"
#include "platform/SoundPlayer.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>

using namespace tally;

// The text is walked once, and the search goes on behind each replacement. "aaaa" with "aa"
// replaced by "a" therefore gives "aa" with a count of 2; searching the result again would shrink
// it to "a". An empty search text changes nothing, and letter case matters.
TEST(TextHelpers, ReplaceAllNeverSearchesTheInsertedText) {
    const struct {
        const char *text, *search, *replacement, *expected;
        int count;
    } cases[] = {
        {"a,b", ",", ",,", "a,,b", 1}, {"aaaa", "aa", "a", "aa", 2}, {"x", "x", "xx", "xx", 1},
        {"abc", "", "z", "abc", 0},    {"aXa", "x", "y", "aXa", 0},
    };
    for (const auto& c : cases) {
        // Starts at -1, so a call that finds nothing must still set the count to 0.
        int count = -1;
        EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement, count), c.expected) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
    }
    // No 16-bit limit on lengths.
    int count = 0;
    EXPECT_EQ(ReplaceAll(QString(40000, 'a'), "a", "b", count), QString(40000, 'b'));
    EXPECT_EQ(count, 40000);
}

TEST(TextHelpers, TokensPaddingAndAccelerators) {
    QString source = "12,5,";
    // The token and its separator are removed from the source, which is passed by reference.
    // Without a separator the result is empty and the source keeps its text, so a caller finds the
    // last token in the source itself.
    EXPECT_EQ(SplitOffToken(source, ','), "12");
    EXPECT_EQ(source, "5,");
    source = "12";
    EXPECT_EQ(SplitOffToken(source, ','), "");
    EXPECT_EQ(source, "12");

    // The last argument chooses the side: 1 puts the spaces in front, 0 behind, and 2 gives an
    // empty text. A text longer than the width is cut at its end.
    EXPECT_EQ(PadText("abcdef", 4, 1), "abcd");
    EXPECT_EQ(PadText("ab", 4, 1), "  ab");
    EXPECT_EQ(PadText("ab", 4, 0), "ab  ");
    EXPECT_EQ(PadText("ab", 4, 2), "");
    EXPECT_THROW(PadText("ab", -1, 0), TmError);

    // A doubled ampersand stands for one literal ampersand; a single one is dropped.
    EXPECT_EQ(RemoveAccelerator("&&Save"), "&Save");
    EXPECT_EQ(RemoveAccelerator("Sa&ve"), "Save");
    EXPECT_EQ(CommaToPoint("1,5"), "1.5");
    EXPECT_EQ(EscapeQuotes("O'Neil"), "O''Neil");
    EXPECT_EQ(TrimAtNull(QString("ab") + QChar(0) + "c"), "ab");
}

TEST(TextHelpers, BinaryAndBcdBytes) {
    EXPECT_EQ(ByteToBinaryString(165), "10100101");
    // The first character is the highest bit, so a short text fills the byte from the left. "1x1"
    // is 128 + 32 = 160, since x counts as 0, and the ninth character of "000000011" is ignored.
    EXPECT_EQ(BinaryStringToByte("1"), 128);
    EXPECT_EQ(BinaryStringToByte("1x1"), 160);
    EXPECT_EQ(BinaryStringToByte("000000011"), 1);
    EXPECT_EQ(BcdToNumber(0x23), 23);
    // The digits are not checked: 0x1A gives 1 * 10 + 10 = 20.
    EXPECT_EQ(BcdToNumber(0x1A), 20);
    const struct {
        uint8_t value;
        const char* text;
    } versions[] = {{0x23, "2.3"}, {0x10, "1.0"}, {0x11, "1.1"}, {0x00, "0.0"}, {0x05, "0.5"}};
    for (const auto& v : versions)
        EXPECT_EQ(FormatBcdVersion(v.value), v.text) << int(v.value);
    EXPECT_EQ(GetAppVersion(false), "3.7");
    EXPECT_EQ(GetAppVersion(true), "3.7.6");
}

TEST(FileHelpers, PathParts) {
    // Both kinds of slash separate folders, whatever the platform. A bare file name has no parent
    // and gives an empty text.
    EXPECT_EQ(GetParentFolder("C:\\a\\b.txt"), "C:\\a");
    EXPECT_EQ(GetParentFolder("b.txt"), "");
    EXPECT_EQ(GetFileNameFromPath("/a/b.txt"), "b.txt");
    EXPECT_EQ(GetFileExtension("x.tar.gz"), "gz");
    EXPECT_EQ(GetFileExtension("x"), "");
}

TEST(FileHelpers, ExistenceDeleteAndCopyWithTheirLogLines) {
    const QString dir = tmtest::tempRoot();
    tmtest::writeTextFile(dir + "/a.tsd", "data");
    tmtest::writeTextFile(dir + "/.hidden", "h");
    EXPECT_TRUE(DoesFileExist(dir + "/a.tsd"));
    // The name may hold wildcards. Names that begin with a dot and folders do not count as
    // existing files, as the next two checks show.
    EXPECT_TRUE(DoesFileExist(dir + "/*.tsd"));
    EXPECT_FALSE(DoesFileExist(dir + "/.hidden"));
    EXPECT_FALSE(DoesFileExist(dir));

    EXPECT_TRUE(CopyFileLogged(dir + "/a.tsd", dir + "/b.tsd"));
    EXPECT_EQ(tmtest::readTextFile(dir + "/b.tsd"), "data");
    // The source is missing, but the log line expected below names the target, c.tsd.
    EXPECT_FALSE(CopyFileLogged(dir + "/none.tsd", dir + "/c.tsd"));
    EXPECT_TRUE(DeleteFileLogged(dir + "/b.tsd"));
    EXPECT_FALSE(DeleteFileLogged(dir + "/b.tsd"));

    // A file the program has open is never copied over: 3045, the file in use, kept as it is.
    tmtest::writeTextFile(dir + "/held.tsd", "held");
    {
        // Opening for reading is enough to block the copy. The block closes the file again before
        // its content is compared.
        QFile held(dir + "/held.tsd");
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        const auto failure = CopyFileSafely(dir + "/a.tsd", dir + "/held.tsd", true);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->number, ErrorNumber::FileInUse);
    }
    EXPECT_EQ(tmtest::readTextFile(dir + "/held.tsd"), "held");

    const QString log = tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log");
    EXPECT_TRUE(log.contains("Save file: " + dir + "/c.tsd ErrNr=53; ErrDesc=File not found"));
    EXPECT_TRUE(log.contains("Delete file: " + dir + "/b.tsd ErrNr=53; ErrDesc=File not found"));
}

TEST(SystemFolders, DataAndProfileFoldersAreCreatedWhenMissing) {
    const QString data = GetDataFolder();
    EXPECT_EQ(data, tmtest::tempRoot() + "/data/Tallymaker Control/");
    EXPECT_TRUE(QDir(data).exists());
    // The data folder ends in a slash but the log folder does not, so callers add one before a
    // file name.
    EXPECT_EQ(GetLogFileLocation(), data + "Logs");
    EXPECT_TRUE(QDir(GetTMProfileLocation()).exists());

    const CSystemFolders folders;
    // An unknown folder number gives an empty path and a fixed description, not an exception.
    EXPECT_EQ(folders.path(50, true, false), "");
    EXPECT_FALSE(folders.Exists(50));
    EXPECT_EQ(folders.Description(5), "\\My Documents (current user)");
    EXPECT_EQ(folders.Description(50), "{unknown constant}");
    EXPECT_EQ(folders.Description(-32768).left(7), "Combine");
    EXPECT_TRUE(folders.TmpDir().endsWith('/'));
    EXPECT_EQ(CSystemFolders::TrimNull(QString(QChar(0)) + "x"), "");
}

TEST(SystemFolders, AFreshAccountWithoutADataHomeStillGetsItsFoldersAndLogs) {
    // Removes the parent of the data folder as well, so more than one level has to be created
    // again.
    ASSERT_TRUE(QDir(tmtest::tempRoot() + "/data").removeRecursively());
    const QString data = GetDataFolder();
    EXPECT_EQ(data, tmtest::tempRoot() + "/data/Tallymaker Control/");
    EXPECT_TRUE(QDir(data).exists());
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The result is zero only if group and others have no permission at all on the new data home.
    EXPECT_FALSE(QFile::permissions(tmtest::tempRoot() + "/data") & others);
    // The Logs folder went with the data home, so the line can be read back only if that folder is
    // created again too.
    WriteProgramLog("started");
    EXPECT_TRUE(tmtest::readTextFile(data + "Logs/TMProLog.log").contains("started"));
}

namespace {
class Letters final : public SectionLetterSource {
public:
    // The spaces around B must be trimmed before the letter is compared, or section 2 would match
    // no pager.
    QString letterOf(int n) const override { return n == 2 ? " B " : "A"; }
};

QString errorLog() {
    return tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log");
}
} // namespace

TEST(PagerList, TakesThePagersThatServeTheSection) {
    // For section 2, pager 12 matches through the B in its list and 14 through 999. Pager 15 fails
    // because entries are compared whole, and 16 because the space after its comma belongs to the
    // entry. Lines that do not match are no errors, so the log stays empty.
    tmtest::writeTextFile(GetTMProfileLocation() + "/MyPagers.csv",
                          "\"Pager\",\"Sections\"\r\n\"12\",\"A,B\"\r\n\"13\",\"-1\"\r\n"
                          "\"14\",\"999\"\r\n\"15\",\"AB\"\r\n\"16\",\"A, B\"\r\n 17 , b \r\n");
    EXPECT_EQ(GetPagersForSection(2, Letters()), QStringList({"12", "14"}));
    EXPECT_EQ(errorLog(), "");
}

TEST(PagerList, LinesEndAtCrLfALoneCrOrALoneLf) {
    // If a lone CR did not end a line, the whole file would be taken for the header and no pager
    // would be found.
    for (const char* end : {"\r\n", "\r", "\n"}) {
        const QByteArray e(end);
        tmtest::writeTextFile(GetTMProfileLocation() + "/MyPagers.csv",
                              "\"Pager\",\"Sections\"" + e + "\"12\",\"A,B\"" + e +
                                  "\"13\",\"-1\"" + e + "\"14\",\"999\"" + e + "\"15\",\"AB\"");
        EXPECT_EQ(GetPagersForSection(2, Letters()), QStringList({"12", "14"}))
            << e.toHex().toStdString();
    }
    EXPECT_EQ(errorLog(), "");
}

TEST(PagerList, HeaderOnlyIsEmptyWithoutALogLine) {
    tmtest::writeTextFile(GetTMProfileLocation() + "/MyPagers.csv", "\"Pager\",\"Sections\"\r\n");
    EXPECT_TRUE(GetPagersForSection(1, Letters()).isEmpty());
    EXPECT_EQ(errorLog(), "");
}

TEST(PagerList, FailuresLogOneLineAndGiveNothing) {
    EXPECT_TRUE(GetPagersForSection(1, Letters()).isEmpty()); // no file
    tmtest::writeTextFile(GetTMProfileLocation() + "/MyPagers.csv",
                          "h\r\n\"12\",\"A\"\r\n\"13\"\r\n");
    // A line without its second field is skipped alone, and said.
    EXPECT_EQ(GetPagersForSection(1, Letters()), QStringList{"12"});
    // Letters would answer "A" here, which pager 12 serves, so the section number itself is what
    // gets refused.
    EXPECT_TRUE(GetPagersForSection(79, Letters()).isEmpty());
    const QStringList lines = errorLog().split("\r\n", Qt::SkipEmptyParts);
    // Stops the test here if the count is wrong, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("module=GetPagersForSection; ErrNr=53; ErrDesc=File not found"));
    EXPECT_TRUE(lines[1].contains("module=GetPagersForSection; line 3 of "));
    EXPECT_TRUE(lines[1].endsWith("holds 1 field where a pager number and its sections are 2, "
                                  "and is skipped: \"13\""));
    EXPECT_TRUE(lines[2].endsWith("ErrNr=9; ErrDesc=Subscript out of range"));
}

namespace {
// Takes the sounds instead of the system's player, or refuses them as a player that cannot
// start does.
struct RecordingPlayer final : SoundPlayer {
    QStringList played;
    // While this holds an error, play() throws it and records nothing.
    std::optional<TmError> refusal;
    void play(const QString& path) override {
        if (refusal)
            throw *refusal;
        played.append(path);
    }
};
} // namespace

TEST(Sound, MissingFileIsLogged) {
    RecordingPlayer player;
    // Declared after the player, so the installation ends before the player is destroyed.
    const SoundPlayer::ScopedInstall installed(player);
    const QString path = tmtest::tempRoot() + "/TDcall.wav";
    PlayWaveSound(path);
    EXPECT_TRUE(player.played.isEmpty());
    EXPECT_TRUE(errorLog().endsWith("PlayWaveSound error;  File not found: " + path + "\r\n"))
        << errorLog().toStdString();
    EXPECT_EQ(errorLog().count("\r\n"), 1);
}

TEST(Sound, AFoundFileIsPlayedAndAPlayerThatCannotStartIsOneLogLine) {
    RecordingPlayer player;
    const SoundPlayer::ScopedInstall installed(player);
    const QString path = tmtest::tempRoot() + "/chime.wav";
    // The content is no complete sound; the file only has to exist for its path to reach the
    // player.
    tmtest::writeTextFile(path, "RIFF");
    PlayWaveSound(path);
    EXPECT_EQ(player.played, QStringList{path});
    EXPECT_EQ(errorLog(), "");

    player.refusal = TmError(ErrorNumber::FileNotFound, "No sound player found");
    // The exception must not leave PlayWaveSound: it becomes one log line with the player's own
    // message.
    PlayWaveSound(path);
    EXPECT_TRUE(
        errorLog().endsWith("PlayWaveSound error;  ErrNr=53; ErrDesc=No sound player found\r\n"))
        << errorLog().toStdString();
    EXPECT_EQ(errorLog().count("\r\n"), 1);
}
