/*
 * Checks the getters and writers of the settings kept under "WTCP": defaults, the conversion of
 * stored texts, limits, and what is logged when a value cannot be read or written. Plain getters
 * run from the table in getterCases(), for which sampleOf() picks a stored text and the value
 * expected from it; getters with rules of their own have separate tests. The tests count on an
 * empty store and an empty error log at their start, since they read defaults and count log lines
 * from zero.
 */
#include "common/Settings.h"
#include "common/FileHelpers.h"
#include "common/ProgramState.h"
#include "common/Texts.h"
#include "common/ValueCrypto.h"
#include "common/WindowPlacement.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tally;

namespace {

// Writes the raw text past the typed writers, so that a test can plant a value such as "abc" under
// a number's key.
void store(const char* section, const QString& key, const QString& value) {
    SettingsStore::save("WTCP", section, key, value);
}

// Reading the log also touches the settings: GetLogFileLocation() writes its default folder back
// the first time it is called.
QString errorLog() {
    return tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log");
}

// Each entry is one line ended by "\r\n", so counting the line ends counts the entries.
int errorLogLines() {
    return static_cast<int>(errorLog().count("\r\n"));
}

// How a stored text is read. YesNo is true for exactly "yes". Number takes the number at the front
// and gives 0 if there is none. Whole wants the entire text to be a number, and BooleanText wants
// true, false or a number; either gives the default and a log line otherwise. Text comes back
// unchanged.
enum class Kind { YesNo, Number, Whole, BooleanText, Text };

struct GetterCase {
    const char* getter;
    // Wraps the getter, so that getters with different return types fit into one table.
    std::function<QVariant()> read;
    const char* section;
    const char* key;
    Kind kind;
    QVariant defaultValue;
};

// Fills two members at once: the getter's name as text for the messages and a lambda that calls
// it, so the two cannot drift apart.
#define GETTER(fn) #fn, [] { return QVariant::fromValue(fn()); }

// The key table: each getter with the stored name it reads, its kind and its default.
const std::vector<GetterCase>& getterCases() {
    // Built on the first call and kept, so the returned reference stays valid. The keys are the
    // names as stored and need not match the getter: GetVerticalSplitPosition reads
    // "VerticalSpitPosition". Changing a key here or in the program would cut users off from the
    // values they have stored.
    static const std::vector<GetterCase> cases = {
        {GETTER(GetDisableServer), "Settings", "DisableServer", Kind::BooleanText, false},
        {GETTER(GetLastUsedServerType), "Settings", "LastUsedServerType", Kind::Whole, -1},
        {GETTER(GetProgramMode), "Settings", "Programmode", Kind::Whole, 0},
        {GETTER(GetShutDown), "Settings", "ShutDown", Kind::YesNo, false},
        {GETTER(GetAutoRestoreScores), "Settings", "AutoRestoreScores", Kind::YesNo, false},
        {GETTER(GetEraseRecords), "Settings", "EraseRecords", Kind::YesNo, false},
        {GETTER(GetShowOptions), "Settings", "ShowOptions", Kind::YesNo, false},
        {GETTER(GetScoringProgram), "Settings", "ScoringProgram", Kind::Whole, 0},
        {GETTER(GetACBLscoreLoadPlayerDB), "Settings", "ACBLscore_LoadPlayerDB", Kind::YesNo,
         false},
        {GETTER(GetAnalyseNewHandrecord), "Settings", "AnalyseNewHandrecord", Kind::YesNo, false},
        {GETTER(GetAskForSitoutPair), "Settings", "AskForSitoutPair", Kind::YesNo, false},
        {GETTER(GetCorrectEWMovement), "Settings", "CorrectEWMovement", Kind::YesNo, false},
        {GETTER(GetAutoUploadHandrecordToTM2), "Settings", "AutoUploadHandrecordToTM2", Kind::YesNo,
         true},
        {GETTER(GetPagingSystem), "Settings", "PagingSystem", Kind::YesNo, false},
        {GETTER(GetExternalUpdateReport), "Settings", "ExternalUpdateReport", Kind::YesNo, true},
        {GETTER(GetResultTPC), "Settings", "ResultTPC", Kind::Whole, 0},
        {GETTER(GetResultMatrix), "Settings", "ResultMatrix", Kind::Whole, 0},
        {GETTER(GetResultMatrixScorePoints), "Settings", "ResultMatrixScorePoints", Kind::Number,
         0},
        {GETTER(GetOverrideDbSettings), "Settings", "OverrideDbSettings", Kind::YesNo, false},
        {GETTER(GetLastUsedProfile), "Settings", "LastUsedProfile", Kind::Text, "default"},
        {GETTER(GetIMPExtremeScores), "Settings", "IMPExtremeScores", Kind::Number, 0},
        {GETTER(GetIMPAveragePlus), "Settings", "IMPAveragePlus", Kind::Number, 2},
        {GETTER(GetCrossIMPMethod), "Settings", "CrossIMPMethod", Kind::Number, 0},
        {GETTER(GetCrossIMPAveragePlus), "Settings", "CrossIMPAveragePlus", Kind::Number, 2},
        {GETTER(GetGroupSections), "Settings", "GroupSections", Kind::YesNo, true},
        {GETTER(GetMaxResults), "Settings", "MaxResults", Kind::Number, 0},
        {GETTER(GetSuspiciousContractTricksCheck), "Settings", "SuspiciousContractTricksCheck",
         Kind::YesNo, true},
        {GETTER(GetSuspiciousContractTricksSuit), "Settings", "SuspiciousContractTricksSuit",
         Kind::Number, 14},
        {GETTER(GetSuspiciousContractsTricksNT), "Settings", "SuspiciousContractsTricksNT",
         Kind::Number, 14},
        {GETTER(GetSuspiciousContractsDDCheck), "Settings", "SuspiciousContractsDDCheck",
         Kind::YesNo, false},
        {GETTER(GetSuspiciousContractsDDTricks), "Settings", "SuspiciousContractsDDTricks",
         Kind::Number, 4},
        {GETTER(GetSuspiciousContractsAutocheck), "Settings", "SuspiciousContractsAutocheck",
         Kind::YesNo, false},
        {GETTER(GetImportFileExtension), "Settings", "ImportFileExtension", Kind::Text, ""},
        {GETTER(GetHorizontalSplitPosition), "Settings", "HorizontalSplitPosition", Kind::Number,
         26},
        {GETTER(GetHorizontalBottomSplitPosition), "Settings", "HorizontalBottomSplitPosition",
         Kind::Number, 85},
        {GETTER(GetVerticalSplitPosition), "Settings", "VerticalSpitPosition", Kind::Number, 25},
        {GETTER(GetResultSplitPosition), "Settings", "ResultSplitPosition", Kind::Number, 80},
        {GETTER(GetPreviousResults), "Settings", "PreviousResults", Kind::YesNo, true},
        {GETTER(GetOwnResult), "Settings", "OwnResult", Kind::YesNo, true},
        {GETTER(GetRepeatResult), "Settings", "RepeatResult", Kind::YesNo, false},
        {GETTER(GetShowPercentage), "Settings", "ShowPercentage", Kind::YesNo, true},
        {GETTER(GetLeadCardEntry), "Settings", "LeadCardEntry", Kind::YesNo, false},
        {GETTER(GetMemberNumbers), "Settings", "MemberNumbers", Kind::YesNo, false},
        {GETTER(GetMemberNumbersRequired), "Settings", "MemberNumbersRequired", Kind::YesNo, false},
        {GETTER(GetContract), "Settings", "Contract", Kind::Number, 1},
        {GETTER(GetVerificationMessage), "Settings", "VerificationMessage", Kind::Number, 2},
        {GETTER(GetScorePerspective), "Settings", "ScorePerspective", Kind::Number, 1},
        {GETTER(GetAutoPowerOffPeriod), "Settings", "AutoPowerOffPeriod", Kind::Number, 20},
        {GETTER(GetAutoPowerOffPeriodRecorder), "Settings", "AutoPowerOffPeriodRecorder",
         Kind::Number, 60},
        {GETTER(GetResultEntry), "Settings", "ResultEntry", Kind::Whole, 0},
        {GETTER(GetIntermediateContract), "Settings", "IntermediateContract", Kind::YesNo, false},
        {GETTER(GetShowPairNumbers), "Settings", "ShowPairNumbers", Kind::YesNo, true},
        {GETTER(GetBoardOrderVerification), "Settings", "BoardOrderVerification", Kind::YesNo,
         true},
        {GETTER(GetHandRecordValidation), "Settings", "HandRecordValidation", Kind::YesNo, true},
        {GETTER(GetPIN), "Settings", "PIN", Kind::Text, "5917"},
        {GETTER(GetTM2OverviewResults), "Settings", "TM2OverviewResults", Kind::Number, 0},
        {GETTER(GetBoardsToGo), "Settings", "BoardsToGo", Kind::YesNo, true},
        {GETTER(GetAutoBoardNumber), "Settings", "AutoBoardNumber", Kind::YesNo, true},
        {GETTER(GetFirstBoardManually), "Settings", "FirstBoardManually", Kind::YesNo, false},
        {GETTER(GetNextSeatings), "Settings", "NextSeatings", Kind::YesNo, true},
        {GETTER(GetScoreRecap), "Settings", "ScoreRecap", Kind::YesNo, false},
        {GETTER(GetAutoShowScoreRecap), "Settings", "AutoShowScoreRecap", Kind::YesNo, false},
        {GETTER(GetAllowScoreErase), "Settings", "AllowScoreErase", Kind::YesNo, false},
        {GETTER(GetShowRank), "Settings", "ShowRank", Kind::Number, 0},
        {GETTER(GetGameSummary), "Settings", "GameSummary", Kind::YesNo, false},
        {GETTER(GetSummaryPoints), "Settings", "SummaryPoints", Kind::Number, 1},
        {GETTER(GetNoPlayByTD), "Settings", "NoPlayByTD", Kind::YesNo, false},
        {GETTER(GetTDCall), "Settings", "TDCall", Kind::YesNo, false},
        {GETTER(GetShowPlayerNames), "Settings", "ShowPlayerNames", Kind::Number, 0},
        {GETTER(GetPairNumberEntry), "Settings", "PairNumberEntry", Kind::Number, 0},
        {GETTER(GetResetFunctionKey), "Settings", "ResetFunctionKey", Kind::YesNo, true},
        {GETTER(GetRecordBidding), "Settings", "RecordBidding", Kind::YesNo, false},
        {GETTER(GetRecordPlay), "Settings", "RecordPlay", Kind::YesNo, false},
        {GETTER(GetValidateRecording), "Settings", "ValidateRecording", Kind::YesNo, false},
        {GETTER(GetShowHands), "Settings", "ShowHands", Kind::YesNo, false},
        {GETTER(GetMemberNumberValidation), "Settings", "MemberNumberValidation", Kind::Number, 0},
        {GETTER(GetViewHandRecord), "Settings", "ViewHandRecord", Kind::YesNo, false},
        {GETTER(GetEnterHandRecord), "Settings", "EnterHandRecord", Kind::YesNo, false},
        {GETTER(GetEnterHandRecordEndOf), "Settings", "EnterHandRecordEndOf", Kind::Number, 0},
        {GETTER(GetValidateLeadCard), "Settings", "ValidateLeadCard", Kind::YesNo, false},
        {GETTER(GetMemberNumberEachRound), "Settings", "MemberNumberEachRound", Kind::YesNo, false},
        {GETTER(GetMemberNumberPreload), "Settings", "MemberNumberPreload", Kind::YesNo, false},
        {GETTER(GetLookupTMPlayerDB), "Settings", "LookupTMPlayerDB", Kind::Number, 0},
        {GETTER(GetTextBasedNumber), "Settings", "TextBasedNumber", Kind::YesNo, false},
        {GETTER(GetClubsCharacter), "Settings", "ClubsCharacter", Kind::Text, "C"},
        {GETTER(GetDiamondsCharacter), "Settings", "DiamondsCharacter", Kind::Text, "D"},
        {GETTER(GetHeartsCharacter), "Settings", "HeartsCharacter", Kind::Text, "H"},
        {GETTER(GetSpadesCharacter), "Settings", "SpadesCharacter", Kind::Text, "S"},
        {GETTER(GetNoTrumpCharacter), "Settings", "NoTrumpCharacter", Kind::Text, "NT"},
        {GETTER(GetDonglePort), "Startup", "DonglePort", Kind::Text, ""},
        {GETTER(GetUSBPort), "Startup", "USBPort", Kind::Text, ""},
        {GETTER(GetAppPublication), "App", "AppPublication", Kind::YesNo, false},
        {GETTER(GetClubNumber), "App", "ClubNumber", Kind::Text, ""},
        {GETTER(GetShowSessionWindow), "App", "ShowSessionWindow", Kind::YesNo, false},
        {GETTER(GetEndPoint), "App", "EndPoint", Kind::Number, 3},
        {GETTER(GetAltServerPort), "App", "AltServerPort", Kind::YesNo, false},
        {GETTER(GetTimeOut), "App", "TimeOut", Kind::Number, 120},
        {GETTER(GetGameName), "App", "GameName", Kind::Text, "Bridge game"},
        {GETTER(GetLanguageSetting), "Settings", "Language", Kind::Text, "-1"},
        {GETTER(GetACBLscoreClubPlayernLocation), "Settings", "ACBLscore_ClubPlayernLocation",
         Kind::Text, "C:\\ACBLscor\\Dbase"},
    };
    return cases;
}

// A stored text of the key's kind and what the getter must make of it.
std::pair<QString, QVariant> sampleOf(const GetterCase& c) {
    switch (c.kind) {
    case Kind::YesNo:
        // The opposite of the default, so a getter that ignored the stored text would fail: a
        // default of true is given "no" and must turn false.
        return c.defaultValue.toBool() ? std::pair<QString, QVariant>{"no", false}
                                       : std::pair<QString, QVariant>{"yes", true};
    case Kind::Number:
        return {" 12.5 minutes", 12}; // leading number, halves to even
    case Kind::Whole:
        // Blanks around a whole number are accepted, although other text beside it is not.
        return {" 3 ", 3};
    case Kind::BooleanText:
        // The one entry of this kind defaults to false, so "True" differs from the default as
        // well.
        return {"True", true};
    case Kind::Text:
        // The blanks at both ends must survive, which shows that a text is not trimmed.
        return {" a text ", " a text "};
    }
    // Not reached for any Kind, but the function has to return something after the switch.
    return {};
}

} // namespace

TEST(SettingsGetters, DefaultsAndStoredValuesOfEveryKey) {
    for (const GetterCase& c : getterCases()) {
        // Has to come before the sample is stored, since the store keeps that value for the rest
        // of the test.
        EXPECT_EQ(c.read(), c.defaultValue) << c.getter << " default";
        const auto [stored, expected] = sampleOf(c);
        store(c.section, c.key, stored);
        EXPECT_EQ(c.read(), expected) << c.getter << " reading " << stored.toStdString();
    }
    // A missing key and a readable text are both normal, so neither may leave an entry.
    EXPECT_EQ(errorLog(), "");
}

TEST(SettingsGetters, YesNoIsExactlyLowerCaseYes) {
    // A capital, a trailing blank or another word for yes all read as false.
    for (const char* text : {"Yes", "YES", "yes ", "true", "1"}) {
        store("Settings", "PagingSystem", text);
        EXPECT_FALSE(GetPagingSystem()) << text;
    }
    // False is also this key's default, so the loop alone would not show that the stored text is
    // read at all.
    store("Settings", "PagingSystem", "yes");
    EXPECT_TRUE(GetPagingSystem());
}

TEST(SettingsGetters, ConversionsOfNumbersAndBooleanTexts) {
    // Halves go to the even neighbour: 2.5 gives 2, while 3.5 gives 4 and 1.5 gives 2. A Number
    // reads as far as it can, "-7x" giving -7, and a text without a number gives 0, not the
    // default, which is 2 for IMPAveragePlus.
    const struct {
        const char* key;
        const char* stored;
        std::function<QVariant()> read;
        QVariant expected;
    } cases[] = {
        {"IMPAveragePlus", "2.5", [] { return QVariant(GetIMPAveragePlus()); }, 2},
        {"IMPAveragePlus", "3.5", [] { return QVariant(GetIMPAveragePlus()); }, 4},
        {"IMPAveragePlus", "abc", [] { return QVariant(GetIMPAveragePlus()); }, 0},
        {"IMPAveragePlus", "", [] { return QVariant(GetIMPAveragePlus()); }, 0},
        {"IMPAveragePlus", "-7x", [] { return QVariant(GetIMPAveragePlus()); }, -7},
        {"Programmode", "1", [] { return QVariant(GetProgramMode()); }, 1},
        {"Programmode", "1.5", [] { return QVariant(GetProgramMode()); }, 2},
        {"DisableServer", "False", [] { return QVariant(GetDisableServer()); }, false},
        {"DisableServer", "true", [] { return QVariant(GetDisableServer()); }, true},
        {"DisableServer", "-1", [] { return QVariant(GetDisableServer()); }, true},
        {"DisableServer", "0", [] { return QVariant(GetDisableServer()); }, false},
    };
    for (const auto& c : cases) {
        store("Settings", c.key, c.stored);
        EXPECT_EQ(c.read(), c.expected) << c.key << " = " << c.stored;
    }
    // For a Number even "abc" and the empty text count as readable, so they are not logged.
    EXPECT_EQ(errorLog(), "");
}

TEST(SettingsGetters, UnreadableStoredValueGivesTheDefaultAndOneLogLine) {
    // Unreadable text is logged with 13 and a number too large for 16 bits with 6. The Number key
    // in the table appears with 99999 and not with a word, because a word would read as 0 without
    // any error.
    const struct {
        const char* key;
        const char* stored;
        std::function<QVariant()> read;
        QVariant expected;
        const char* logged;
    } cases[] = {
        {"Programmode", "club", [] { return QVariant(GetProgramMode()); }, 0, "ErrNr=13"},
        {"LastUsedServerType", "", [] { return QVariant(GetLastUsedServerType()); }, -1,
         "ErrNr=13"},
        {"ScoringProgram", "40000", [] { return QVariant(GetScoringProgram()); }, 0, "ErrNr=6"},
        {"SuspiciousContractTricksSuit", "99999",
         [] { return QVariant(GetSuspiciousContractTricksSuit()); }, 14, "ErrNr=6"},
        {"DisableServer", "maybe", [] { return QVariant(GetDisableServer()); }, false, "ErrNr=13"},
    };
    int lines = 0;
    for (const auto& c : cases) {
        store("Settings", c.key, c.stored);
        EXPECT_EQ(c.read(), c.expected) << c.key;
        // The log grows through the whole loop, so the count must rise by exactly one a case; a
        // getter that logged twice would be caught here.
        ++lines;
        EXPECT_EQ(errorLogLines(), lines) << c.key;
        // The log ends in "\r\n", so without SkipEmptyParts the last piece would be empty.
        const QString last = errorLog().split("\r\n", Qt::SkipEmptyParts).last();
        // The entry names the section, the key and the raw text, as in Key=Settings\Programmode;
        // Value="club".
        EXPECT_TRUE(
            last.contains(QString("Key=Settings\\") + c.key + "; Value=\"" + c.stored + "\""))
            << last.toStdString();
        EXPECT_TRUE(last.contains(c.logged)) << last.toStdString();
    }
}

TEST(SettingsGetters, TimeOutAcceptsOneToThreeHundredSeconds) {
    EXPECT_EQ(GetTimeOut(), 120);
    // A value out of range gives the default and not the nearest limit: "301" becomes 120, while
    // "300" stays. "abc" reads as 0 and so falls below the range, and "99999" does not fit the
    // type.
    const struct {
        const char* stored;
        int16_t expected;
    } cases[] = {{"0", 120},  {"301", 120}, {"abc", 120}, {"99999", 120},
                 {"-5", 120}, {"300", 300}, {"1", 1}};
    for (const auto& c : cases) {
        store("App", "TimeOut", c.stored);
        EXPECT_EQ(GetTimeOut(), c.expected) << c.stored;
    }
}

TEST(SettingsGetters, ResultColumns) {
    // The default depends on the column: 16 is shown and 17 hidden until something is stored.
    EXPECT_EQ(GetResultColumnVisible(16), 1);
    EXPECT_EQ(GetResultColumnVisible(17), 0);
    store("Columns", "ResultColumnVisible_17", "1");
    EXPECT_EQ(GetResultColumnVisible(17), 1);

    // Widths have a default for each column as well, such as 1400 for column 12 and 400 for column
    // 0.
    EXPECT_EQ(GetResultColumnWidth(12), 1400);
    EXPECT_EQ(GetResultColumnWidth(0), 400);
    EXPECT_EQ(GetResultColumnWidth(20), 1060);
    // A stored -1 means no width of its own, so the column's default of 1400 comes back.
    store("Columns", "ResultColumnWidth_12", "-1");
    EXPECT_EQ(GetResultColumnWidth(12), 1400);
    store("Columns", "ResultColumnWidth_12", "900");
    EXPECT_EQ(GetResultColumnWidth(12), 900);
}

TEST(SettingsGetters, ResultMatrixDefaultFollowsTheConverterProgram) {
    // Read before the converter's file exists, to show that the default changes with it.
    EXPECT_EQ(GetResultMatrix(), 0);
    // The converter lies beside the program; removed again whatever the test's outcome.
    struct FileInProgramFolder {
        // The getter looks in the real program folder, so a file left behind would turn the
        // default from 0 into 2 for whatever runs next.
        QString path = JoinPath(ProgramFolder(), "Zozidu-Da.exe");
        FileInProgramFolder() { tmtest::writeTextFile(path, "x"); }
        ~FileInProgramFolder() { QFile::remove(path); }
    } converter;
    // Nothing is stored yet, so the 2 comes from the file alone; the stored "1" below then wins
    // over it.
    EXPECT_EQ(GetResultMatrix(), 2);
    store("Settings", "ResultMatrix", "1");
    EXPECT_EQ(GetResultMatrix(), 1);
}

TEST(SettingsGetters, FolderDefaults) {
    const QString data = GetDataFolder();
    EXPECT_EQ(GetTMPlayerDBLocation(), data);
    // This default is worked out at each reading and not written back, unlike the log folder's
    // below.
    EXPECT_FALSE(SettingsStore::contains("WTCP", "Settings", "TMPlayerDBLocation"));
    for (const auto& read : {GetImportFileLocation, GetSessionFileLocation,
                             GetPBNExportFileLocation, GetDUPExportFileLocation})
        EXPECT_EQ(read(), ProgramFolder());
    // A stored folder replaces the default and is returned even though nothing here creates it.
    store("Settings", "SessionFileLocation", "/sessions");
    EXPECT_EQ(GetSessionFileLocation(), "/sessions");

    // The log folder's default is written back once and then stays, wherever the data
    // folder moves.
    EXPECT_EQ(GetLogFileLocation(), data + "Logs");
    EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "LogFileLocation"), data + "Logs");
    // Changing XDG_DATA_HOME moves the data folder, so a log folder computed anew would differ
    // from the stored one. The variable is put back afterwards because the environment is shared
    // by the whole process.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (tmtest::tempRoot() + "/elsewhere").toUtf8());
    EXPECT_EQ(GetLogFileLocation(), data + "Logs");
    qputenv("XDG_DATA_HOME", oldData);
}

TEST(SettingsGetters, ProfileFolderIsCreatedOneLevelOnly) {
    store("Settings", "TMProfileLocation", tmtest::tempRoot() + "/profiles");
    // Reading this setting has an effect on the disk: the getter makes the folder if it is not
    // there.
    EXPECT_EQ(GetTMProfileLocation(), tmtest::tempRoot() + "/profiles");
    EXPECT_TRUE(QDir(tmtest::tempRoot() + "/profiles").exists());
    // Two levels are missing here. The getter does not make the parent, and the failure reaches
    // the caller as an error and not as a default folder.
    store("Settings", "TMProfileLocation", tmtest::tempRoot() + "/missing/profiles");
    try {
        GetTMProfileLocation();
        FAIL() << "a folder whose parent is missing cannot be made";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::PathNotFound);
    }
}

TEST(SettingsGetters, AppPasswordIsStoredProtectedInOwnerOnlyFiles) {
    EXPECT_EQ(GetAppPassword(), "");
    // Checked before EncryptSettingValue is called, while nothing in this test has needed the
    // encryption.
    EXPECT_FALSE(ProgramStatus.CryptoReady) << "an empty password never touches the encryption";

    const QString stored = EncryptSettingValue("club secret");
    store("App", "Password", stored);
    // Looks at the raw stored text, past the getter that would decrypt it.
    EXPECT_FALSE(SettingsStore::get("WTCP", "App", "Password").contains("club secret"));
    EXPECT_EQ(GetAppPassword(), "club secret");

    for (const QString& path : {SettingsStore::filePath("WTCP"), SettingsStore::privateFolder(),
                                QString(SettingsStore::privateFolder() + "/DataProtection.key")}) {
        struct stat info {};
        // Asserted because a failed stat would leave the zeroed struct, whose mode of 0 would pass
        // the next check for a file that does not exist.
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        // The octal mask 077 keeps the bits of the group and of others: a mode of 0600 leaves 0,
        // while 0640 would leave 040 and fail.
        EXPECT_EQ(info.st_mode & 077, 0u) << path.toStdString() << " is the owner's alone";
    }
}

TEST(SettingsGetters, SectionPublishedToAppNeedsPublicationAndAValidSection) {
    EXPECT_FALSE(IsSectionPublishedToApp(1));
    // Publication is off here, yet both numbers raise an error, so the section is checked even
    // when the answer would be false anyway.
    for (const int16_t section : {0, 79}) {
        try {
            IsSectionPublishedToApp(section);
            // Records the missing error without leaving the loop, so the other section is still
            // tried.
            ADD_FAILURE() << section;
        } catch (const TmError& error) {
            EXPECT_EQ(error.number(), ErrorNumber::SubscriptOutOfRange);
        }
    }
}

TEST(SettingWriters, EachKindIsWrittenInTheFormItsGetterReads) {
    namespace K = SettingKeys;
    // The stored form follows the key and not the C++ type: the same true is written as "yes" for
    // ShutDown, "True" for DisableServer and "1" for a column's visibility. A writer that mixed
    // them up would store a text its getter reads as false or cannot read.
    const struct {
        std::function<void()> write;
        const char* section;
        const char* key;
        const char* stored;
    } cases[] = {
        {[] { SaveSetting(K::ShutDown, true); }, "Settings", "ShutDown", "yes"},
        {[] { SaveSetting(K::ShutDown, false); }, "Settings", "ShutDown", "no"},
        {[] { SaveSetting(K::DisableServer, true); }, "Settings", "DisableServer", "True"},
        {[] { SaveSetting(K::DisableServer, false); }, "Settings", "DisableServer", "False"},
        {[] { SaveSetting(K::IMPAveragePlus, -3); }, "Settings", "IMPAveragePlus", "-3"},
        {[] { SaveSetting(K::GameName, QString(" club ")); }, "App", "GameName", " club "},
        {[] { SaveResultColumnVisible(17, true); }, "Columns", "ResultColumnVisible_17", "1"},
        {[] { SaveResultColumnVisible(3, false); }, "Columns", "ResultColumnVisible_3", "0"},
        {[] { RememberResultColumnWidths({{12, 900}, {13, 450}}, "here"); }, "Columns",
         "ResultColumnWidth_12", "900"},
        {[] { RememberResultColumnWidths({{12, 910}, {13, 450}}, "here"); }, "Columns",
         "ResultColumnWidth_13", "450"},
        {[] { RememberSetting(K::AutoUploadHandrecordToTM2, false, "here"); }, "Settings",
         "AutoUploadHandrecordToTM2", "no"},
        {[] { RememberSetting(K::LastUsedServerType, 4, "here"); }, "Settings",
         "LastUsedServerType", "4"},
    };
    for (const auto& c : cases) {
        // The cases share one store and run in order, so a later one overwrites an earlier one's
        // key, as "no" does with "yes" for ShutDown.
        c.write();
        // The fallback "<missing>" tells a key that was never written from one written with an
        // empty text.
        EXPECT_EQ(SettingsStore::get("WTCP", c.section, c.key, "<missing>"), c.stored) << c.key;
    }
    // This getter is not in the table of getterCases(), so the value is written and read back
    // here.
    SaveSetting(K::EnableLiveRanking, 6);
    EXPECT_EQ(GetEnableLiveRanking(), 6);
    SaveAppPassword("club secret");
    EXPECT_EQ(GetAppPassword(), "club secret");
    // The writer encrypts by itself: the password is handed over in plain text and must not appear
    // so in the store.
    EXPECT_FALSE(SettingsStore::get("WTCP", "App", "Password").contains("club secret"));
    EXPECT_EQ(errorLog(), "");
}

TEST(SettingsGetters, FirmwareScrambleNumbersInCNotation) {
    EXPECT_EQ(GetFirmwareScrambleNumber(SettingKeys::ScrambleSeed), std::nullopt);
    // The prefix sets the base: "0x5A" is hexadecimal, 5 * 16 + 10 = 90, and the leading zero
    // makes "017" octal, 8 + 7 = 15, while "17" stays 17. Text that is no number gives nullopt
    // like a key that is not set, and not 0.
    const struct {
        const char* stored;
        std::optional<int> expected;
    } cases[] = {
        {"0x5A", 0x5A}, {"17", 17}, {"017", 15}, {"five", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        store("Firmware", "ScrambleSeed", c.stored);
        EXPECT_EQ(GetFirmwareScrambleNumber(SettingKeys::ScrambleSeed), c.expected) << c.stored;
    }
}

TEST(RememberedSettings, AWriteThatFailsIsLoggedAndTheProgramGoesOn) {
    // The settings folder made a file, so that no settings file can be written (even by root).
    const QString folder = UserConfigFolder();
    // The folder has to go first, since a file cannot take the name of a folder that is still
    // there.
    QDir(folder).removeRecursively();
    tmtest::writeTextFile(folder, "not a folder");
    QWidget form;
    form.setObjectName("frmDataEditor");
    const struct {
        // The name the log entry must carry: that of the remembering function or, for
        // RememberSetting, the text given as its last argument.
        const char* where;
        std::function<void()> remember;
    } cases[] = {
        {"SaveFormSize", [&] { SaveFormSize(&form, 6000, 4000); }},
        {"SetLanguage", [] { SetLanguage(2); }},
        {"DetectServer",
         [] { RememberSetting("Settings", "USBPort", "/dev/ttyACM0", "DetectServer"); }},
    };
    // The folder that is none is said once, in a box.
    tmtest::prompts().answerMessage(PromptResult::Ok);
    for (const auto& c : cases) {
        const int before = errorLogLines();
        // The failure must end in the log, as the caller is only noting a size, a language or a
        // port and has no error handling for it here.
        EXPECT_NO_THROW(c.remember()) << c.where;
        // Asks for at least one new line and not exactly one, so a failed write may log more than
        // its own entry.
        EXPECT_GT(errorLogLines(), before) << c.where;
        // Searches the whole log, which works because each case has a different name and cannot be
        // satisfied by an earlier entry.
        EXPECT_TRUE(errorLog().contains(QStringLiteral("    %1; ErrNr=75;").arg(c.where)))
            << c.where << ": " << errorLog().toStdString();
    }
    // The log folder's own setting cannot be stored either, and is computed again, unlogged.
    EXPECT_EQ(GetLogFileLocation(), GetLogFileLocation());
}
