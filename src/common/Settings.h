#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tally {

// Application name of the program's own settings.
inline const QString kSettingsApp = QStringLiteral("WTCP");

// How a setting's stored text is read:
//   YesNo        "yes" or "no": true exactly for "yes" (letter case counts);
//   Number       the number at the start of the text, rounded half to even, 0 without one;
//   WholeNumber  the whole text as a number;
//   BooleanText  "True"/"False" or a number;
//   Text         the text as stored.
// A stored text that cannot be read as its kind (not a number, beyond the 16-bit range) gives
// the key's default and one error-log line, so a damaged value never stops the program.
enum class SettingKind { YesNo, Number, WholeNumber, BooleanText, Text };

// One key of the settings store with its kind and default (in the stored form), and the field
// of the session database's `Settings` table that stands for it, where there is one. Writers
// store a value through SaveSetting or RememberSetting, which give it its stored form.
struct SettingKey {
    const char* section;
    const char* key;
    SettingKind kind;
    const char* defaultText;
    const char* twin = "";
};

// The keys of one section, made by kind: `InSettings.yesNo("ShutDown", "no", twin)`.
struct SettingSection {
    const char* name;

    constexpr SettingKey yesNo(const char* key, const char* def, const char* twin = "") const {
        return make(key, SettingKind::YesNo, def, twin);
    }
    constexpr SettingKey number(const char* key, const char* def, const char* twin = "") const {
        return make(key, SettingKind::Number, def, twin);
    }
    constexpr SettingKey wholeNumber(const char* key, const char* def,
                                     const char* twin = "") const {
        return make(key, SettingKind::WholeNumber, def, twin);
    }
    constexpr SettingKey booleanText(const char* key, const char* def) const {
        return make(key, SettingKind::BooleanText, def, "");
    }
    constexpr SettingKey text(const char* key, const char* def, const char* twin = "") const {
        return make(key, SettingKind::Text, def, twin);
    }

private:
    constexpr SettingKey make(const char* key, SettingKind kind, const char* def,
                              const char* twin) const {
        return {name, key, kind, def, twin};
    }
};

// Every key that a getter reads, all under kSettingsApp. The names are the stored ones,
// spelled as earlier installations wrote them (`Programmode`, `VerticalSpitPosition`).
namespace SettingKeys {
inline constexpr SettingSection InSettings{"Settings"};
inline constexpr SettingSection InStartup{"Startup"};
inline constexpr SettingSection InFirmware{"Firmware"};
inline constexpr SettingSection InApp{"App"};

// Section "Settings": program behaviour.
inline constexpr SettingKey DisableServer = InSettings.booleanText("DisableServer", "False");
inline constexpr SettingKey LastUsedServerType = InSettings.wholeNumber("LastUsedServerType", "-1");
inline constexpr SettingKey Programmode = InSettings.wholeNumber("Programmode", "0");
inline constexpr SettingKey ShutDown = InSettings.yesNo("ShutDown", "no", "AutoShutDownTPC");
inline constexpr SettingKey AutoRestoreScores = InSettings.yesNo("AutoRestoreScores", "no");
inline constexpr SettingKey EraseRecords = InSettings.yesNo("EraseRecords", "no");
inline constexpr SettingKey ShowOptions = InSettings.yesNo("ShowOptions", "no");
inline constexpr SettingKey ScoringProgram = InSettings.wholeNumber("ScoringProgram", "0");
inline constexpr SettingKey ACBLscore_LoadPlayerDB =
    InSettings.yesNo("ACBLscore_LoadPlayerDB", "no");
inline constexpr SettingKey AnalyseNewHandrecord = InSettings.yesNo("AnalyseNewHandrecord", "no");
inline constexpr SettingKey AskForSitoutPair = InSettings.yesNo("AskForSitoutPair", "no");
inline constexpr SettingKey CorrectEWMovement = InSettings.yesNo("CorrectEWMovement", "no");
inline constexpr SettingKey AutoUploadHandrecordToTM2 =
    InSettings.yesNo("AutoUploadHandrecordToTM2", "yes");
inline constexpr SettingKey PagingSystem = InSettings.yesNo("PagingSystem", "no");
inline constexpr SettingKey ExternalUpdateReport = InSettings.yesNo("ExternalUpdateReport", "yes");
inline constexpr SettingKey ResultTPC = InSettings.wholeNumber("ResultTPC", "0");
// Its default depends on the program folder (GetResultMatrix).
inline constexpr SettingKey ResultMatrix = InSettings.wholeNumber("ResultMatrix", "0");
inline constexpr SettingKey ResultMatrixScorePoints =
    InSettings.number("ResultMatrixScorePoints", "0");
inline constexpr SettingKey OverrideDbSettings = InSettings.yesNo("OverrideDbSettings", "no");
inline constexpr SettingKey LastUsedProfile = InSettings.text("LastUsedProfile", "default");
// The language chosen at the first start; -1 until one is.
inline constexpr SettingKey Language = InSettings.text("Language", "-1");
// Flags of the live ranking page: 1 the page, 2 its boards column, 4 its percentages.
inline constexpr SettingKey EnableLiveRanking = InSettings.text("EnableLiveRanking", "0");

// Section "Settings": scoring.
inline constexpr SettingKey IMPExtremeScores = InSettings.number("IMPExtremeScores", "0");
inline constexpr SettingKey IMPAveragePlus = InSettings.number("IMPAveragePlus", "2");
inline constexpr SettingKey CrossIMPMethod = InSettings.number("CrossIMPMethod", "0");
inline constexpr SettingKey CrossIMPAveragePlus = InSettings.number("CrossIMPAveragePlus", "2");
inline constexpr SettingKey GroupSections =
    InSettings.yesNo("GroupSections", "yes", "GroupSections");
inline constexpr SettingKey MaxResults = InSettings.number("MaxResults", "0", "MaximumResults");

// Section "Settings": the suspicious-contract check.
inline constexpr SettingKey SuspiciousContractTricksCheck =
    InSettings.yesNo("SuspiciousContractTricksCheck", "yes");
inline constexpr SettingKey SuspiciousContractTricksSuit =
    InSettings.number("SuspiciousContractTricksSuit", "14");
inline constexpr SettingKey SuspiciousContractsTricksNT =
    InSettings.number("SuspiciousContractsTricksNT", "14");
inline constexpr SettingKey SuspiciousContractsDDCheck =
    InSettings.yesNo("SuspiciousContractsDDCheck", "no");
inline constexpr SettingKey SuspiciousContractsDDTricks =
    InSettings.number("SuspiciousContractsDDTricks", "4");
inline constexpr SettingKey SuspiciousContractsAutocheck =
    InSettings.yesNo("SuspiciousContractsAutocheck", "no");

// Section "Settings": files and folders. The folders' defaults are computed by their getters.
inline constexpr SettingKey ImportFileExtension = InSettings.text("ImportFileExtension", "");
inline constexpr SettingKey ImportFileLocation = InSettings.text("ImportFileLocation", "");
inline constexpr SettingKey SessionFileLocation = InSettings.text("SessionFileLocation", "");
inline constexpr SettingKey PBNExportFileLocation = InSettings.text("PBNExportFileLocation", "");
inline constexpr SettingKey DUPExportFileLocation = InSettings.text("DUPExportFileLocation", "");
inline constexpr SettingKey LogFileLocation = InSettings.text("LogFileLocation", "");
inline constexpr SettingKey TMPlayerDBLocation = InSettings.text("TMPlayerDBLocation", "");
inline constexpr SettingKey TMProfileLocation = InSettings.text("TMProfileLocation", "");
inline constexpr SettingKey TM2FileLocation = InSettings.text("TM2FileLocation", "");
inline constexpr SettingKey ACBLscore_ClubPlayernLocation =
    InSettings.text("ACBLscore_ClubPlayernLocation", "C:\\ACBLscor\\Dbase");

// Section "Settings": the main window's dividers.
inline constexpr SettingKey HorizontalSplitPosition =
    InSettings.number("HorizontalSplitPosition", "26");
inline constexpr SettingKey HorizontalBottomSplitPosition =
    InSettings.number("HorizontalBottomSplitPosition", "85");
inline constexpr SettingKey VerticalSpitPosition = InSettings.number("VerticalSpitPosition", "25");
inline constexpr SettingKey ResultSplitPosition = InSettings.number("ResultSplitPosition", "80");

// Section "Settings": terminal options (the twin is the field of the session
// database's `Settings` table that replaces the value where the database's options apply).
inline constexpr SettingKey PreviousResults =
    InSettings.yesNo("PreviousResults", "yes", "ShowResults");
inline constexpr SettingKey OwnResult = InSettings.yesNo("OwnResult", "yes", "ShowOwnResult");
inline constexpr SettingKey RepeatResult = InSettings.yesNo("RepeatResult", "no", "RepeatResults");
inline constexpr SettingKey ShowPercentage =
    InSettings.yesNo("ShowPercentage", "yes", "ShowPercentage");
inline constexpr SettingKey LeadCardEntry = InSettings.yesNo("LeadCardEntry", "no", "LeadCard");
inline constexpr SettingKey MemberNumbers =
    InSettings.yesNo("MemberNumbers", "no", "MemberNumbers");
inline constexpr SettingKey MemberNumbersRequired =
    InSettings.yesNo("MemberNumbersRequired", "no", "MemberNumbersNoBlankEntry");
inline constexpr SettingKey Contract = InSettings.number("Contract", "1", "ShowContract");
inline constexpr SettingKey VerificationMessage =
    InSettings.number("VerificationMessage", "2", "VerificationTime");
inline constexpr SettingKey ScorePerspective =
    InSettings.number("ScorePerspective", "1", "ScorePoints");
inline constexpr SettingKey AutoPowerOffPeriod =
    InSettings.number("AutoPowerOffPeriod", "20", "AutopoweroffTime");
inline constexpr SettingKey AutoPowerOffPeriodRecorder =
    InSettings.number("AutoPowerOffPeriodRecorder", "60", "AutopoweroffTime");
inline constexpr SettingKey ResultEntry =
    InSettings.wholeNumber("ResultEntry", "0", "EnterResultsMethod");
inline constexpr SettingKey IntermediateContract =
    InSettings.yesNo("IntermediateContract", "no", "IntermediateResults");
inline constexpr SettingKey ShowPairNumbers =
    InSettings.yesNo("ShowPairNumbers", "yes", "ShowPairNumbers");
inline constexpr SettingKey BoardOrderVerification =
    InSettings.yesNo("BoardOrderVerification", "yes", "BoardOrderVerification");
inline constexpr SettingKey HandRecordValidation =
    InSettings.yesNo("HandRecordValidation", "yes", "HandRecordValidation");
inline constexpr SettingKey PIN = InSettings.text("PIN", "5917", "TM2PINcode");
inline constexpr SettingKey TM2OverviewResults =
    InSettings.number("TM2OverviewResults", "0", "TM2ResultsOverview");
inline constexpr SettingKey BoardsToGo =
    InSettings.yesNo("BoardsToGo", "yes", "TM2RemainingBoards");
inline constexpr SettingKey AutoBoardNumber =
    InSettings.yesNo("AutoBoardNumber", "yes", "TM2AutoBoardNumber");
inline constexpr SettingKey FirstBoardManually =
    InSettings.yesNo("FirstBoardManually", "no", "TM2FirstBoardManually");
inline constexpr SettingKey NextSeatings =
    InSettings.yesNo("NextSeatings", "yes", "TM2NextSeatings");
inline constexpr SettingKey ScoreRecap = InSettings.yesNo("ScoreRecap", "no", "TM2ScoreRecap");
inline constexpr SettingKey AutoShowScoreRecap =
    InSettings.yesNo("AutoShowScoreRecap", "no", "TM2AutoShowScoreRecap");
inline constexpr SettingKey AllowScoreErase =
    InSettings.yesNo("AllowScoreErase", "no", "TM2ScoreCorrection");
inline constexpr SettingKey ShowRank = InSettings.number("ShowRank", "0", "TM2Ranking");
inline constexpr SettingKey GameSummary = InSettings.yesNo("GameSummary", "no", "TM2GameSummary");
inline constexpr SettingKey SummaryPoints =
    InSettings.number("SummaryPoints", "1", "TM2SummaryPoints");
inline constexpr SettingKey NoPlayByTD = InSettings.yesNo("NoPlayByTD", "no", "TM2ConfirmNP");
inline constexpr SettingKey TDCall = InSettings.yesNo("TDCall", "no", "TM2TDCall");
inline constexpr SettingKey ShowPlayerNames =
    InSettings.number("ShowPlayerNames", "0", "TM2ShowPlayerNames");
inline constexpr SettingKey PairNumberEntry =
    InSettings.number("PairNumberEntry", "0", "TM2PairNumberEntry");
inline constexpr SettingKey ResetFunctionKey =
    InSettings.yesNo("ResetFunctionKey", "yes", "TM2ResetFunctionKey");
inline constexpr SettingKey RecordBidding =
    InSettings.yesNo("RecordBidding", "no", "TM2RecordBidding");
inline constexpr SettingKey RecordPlay = InSettings.yesNo("RecordPlay", "no", "TM2RecordPlay");
inline constexpr SettingKey ValidateRecording =
    InSettings.yesNo("ValidateRecording", "no", "TM2ValidateRecording");
inline constexpr SettingKey ShowHands = InSettings.yesNo("ShowHands", "no", "TM2ShowHands");
inline constexpr SettingKey MemberNumberValidation =
    InSettings.number("MemberNumberValidation", "0", "TM2NumberValidation");
inline constexpr SettingKey ViewHandRecord =
    InSettings.yesNo("ViewHandRecord", "no", "TM2ViewHandRecord");
inline constexpr SettingKey EnterHandRecord =
    InSettings.yesNo("EnterHandRecord", "no", "TM2EnterHandRecord");
inline constexpr SettingKey EnterHandRecordEndOf =
    InSettings.number("EnterHandRecordEndOf", "0", "TM2EnterHandRecordWhen");
inline constexpr SettingKey ValidateLeadCard =
    InSettings.yesNo("ValidateLeadCard", "no", "TM2ValidateLeadCard");
inline constexpr SettingKey MemberNumberEachRound =
    InSettings.yesNo("MemberNumberEachRound", "no", "TM2NumberEntryEachRound");
inline constexpr SettingKey MemberNumberPreload =
    InSettings.yesNo("MemberNumberPreload", "no", "TM2NumberEntryPreloadValues");
inline constexpr SettingKey LookupTMPlayerDB =
    InSettings.number("LookupTMPlayerDB", "0", "TM2NameSource");
inline constexpr SettingKey TextBasedNumber =
    InSettings.yesNo("TextBasedNumber", "no", "TM2TextBasedNumber");
inline constexpr SettingKey ClubsCharacter = InSettings.text("ClubsCharacter", "C");
inline constexpr SettingKey DiamondsCharacter = InSettings.text("DiamondsCharacter", "D");
inline constexpr SettingKey HeartsCharacter = InSettings.text("HeartsCharacter", "H");
inline constexpr SettingKey SpadesCharacter = InSettings.text("SpadesCharacter", "S");
inline constexpr SettingKey NoTrumpCharacter = InSettings.text("NoTrumpCharacter", "NT");

// Section "Startup": where the base station was found last (a device path here).
inline constexpr SettingKey DonglePort = InStartup.text("DonglePort", "");
inline constexpr SettingKey USBPort = InStartup.text("USBPort", "");

// Section "Firmware": the scrambling of the terminals' firmware files, where a file of another
// scrambling must be read (a number, in C notation: "0x5A" is hexadecimal).
inline constexpr SettingKey ScrambleSeed = InFirmware.text("ScrambleSeed", "");
inline constexpr SettingKey ScrambleShortShift = InFirmware.text("ScrambleShortShift", "");
inline constexpr SettingKey ScrambleLongShift = InFirmware.text("ScrambleLongShift", "");
inline constexpr SettingKey ScrambleMultiple = InFirmware.text("ScrambleMultiple", "");

// Section "App": publication to the app server.
inline constexpr SettingKey AppPublication = InApp.yesNo("AppPublication", "no");
inline constexpr SettingKey ClubNumber = InApp.text("ClubNumber", "");
inline constexpr SettingKey Password = InApp.text("Password", "");
inline constexpr SettingKey ShowSessionWindow = InApp.yesNo("ShowSessionWindow", "no");
inline constexpr SettingKey EndPoint = InApp.number("EndPoint", "3");
inline constexpr SettingKey AltServerPort = InApp.yesNo("AltServerPort", "no");
inline constexpr SettingKey TimeOut = InApp.number("TimeOut", "120");
inline constexpr SettingKey GameName = InApp.text("GameName", "Bridge game");
// The hosts of the three end points; "host:port" replaces the end point's own port.
inline constexpr SettingKey TestServerHost =
    InApp.text("TestServerHost", "apptest.tallymaker.invalid");
inline constexpr SettingKey TestServiceHost =
    InApp.text("TestServiceHost", "appservice-test.tallymaker.invalid");
inline constexpr SettingKey ProductionHost =
    InApp.text("ProductionHost", "appservice.tallymaker.invalid");
} // namespace SettingKeys

// One getter per key: each reads the store at every call (nothing is cached, so the
// concurrent instance's writes are seen) and gives the default for a missing key.
// Section "Settings": program behaviour.
// Stored as a Boolean's text ("True"/"False"); default false.
bool GetDisableServer();
int16_t GetLastUsedServerType();
int16_t GetProgramMode();
bool GetShutDown();
bool GetAutoRestoreScores();
bool GetEraseRecords();
bool GetShowOptions();
int16_t GetScoringProgram();
bool GetACBLscoreLoadPlayerDB();
bool GetAnalyseNewHandrecord();
bool GetAskForSitoutPair();
bool GetCorrectEWMovement();
bool GetAutoUploadHandrecordToTM2();
bool GetPagingSystem();
bool GetExternalUpdateReport();
int16_t GetResultTPC();
// Default 2 when "DOVazevu.exe" or "Zozidu-Da.exe" lies in the program folder, else 0.
int16_t GetResultMatrix();
int16_t GetResultMatrixScorePoints();
bool GetOverrideDbSettings();
QString GetLastUsedProfile();
// The stored text as it is; the start-up decides what a damaged one means.
QString GetLanguageSetting();
// The flags as a whole number; a text that is none gives 0.
int GetEnableLiveRanking();

// Section "Settings": scoring.
int16_t GetIMPExtremeScores();
int16_t GetIMPAveragePlus();
int16_t GetCrossIMPMethod();
int16_t GetCrossIMPAveragePlus();
bool GetGroupSections();
int16_t GetMaxResults();

// Section "Settings": the suspicious-contract check.
bool GetSuspiciousContractTricksCheck();
int16_t GetSuspiciousContractTricksSuit();
int16_t GetSuspiciousContractsTricksNT();
bool GetSuspiciousContractsDDCheck();
int16_t GetSuspiciousContractsDDTricks();
bool GetSuspiciousContractsAutocheck();

// Section "Settings": files and folders.
QString GetImportFileExtension();
// Default for this and the three folders below: the program folder.
QString GetImportFileLocation();
QString GetSessionFileLocation();
QString GetPBNExportFileLocation();
QString GetDUPExportFileLocation();
// The log folder; when nothing is stored, the data folder's name followed by "Logs", written
// back, whether or not the data folder can be made.
QString GetLogFileLocation();
// Default: the data folder, with its trailing separator; nothing is written back. Where the
// program keeps it (KeptPlace): without a data folder, a folder of this run's own. Raises error
// 76 when there is neither.
QString GetTMPlayerDBLocation();
// The profile folder; when nothing is stored, the data folder's name followed by
// "TallymakerProfiles", written back. Where the program keeps it (KeptPlace): without a data
// folder, in a folder of this run's own. The folder is created (one level) when nothing of that
// path exists.
QString GetTMProfileLocation();
// Where the second model's firmware files were chosen last; default: the program folder.
QString GetTM2FileLocation();
QString GetACBLscoreClubPlayernLocation();

// Section "Settings": the main window's dividers.
int16_t GetHorizontalSplitPosition();
int16_t GetHorizontalBottomSplitPosition();
int16_t GetVerticalSplitPosition();
int16_t GetResultSplitPosition();

// Section "Settings": terminal options (the twin is the field of the session
// database's `Settings` table that replaces the value where the database's options apply).
bool GetPreviousResults();
bool GetOwnResult();
bool GetRepeatResult();
bool GetShowPercentage();
bool GetLeadCardEntry();
bool GetMemberNumbers();
bool GetMemberNumbersRequired();
int16_t GetContract();
int16_t GetVerificationMessage();
int16_t GetScorePerspective();
int16_t GetAutoPowerOffPeriod();
int16_t GetAutoPowerOffPeriodRecorder();
int16_t GetResultEntry();
bool GetIntermediateContract();
bool GetShowPairNumbers();
bool GetBoardOrderVerification();
bool GetHandRecordValidation();
QString GetPIN();
int16_t GetTM2OverviewResults();
bool GetBoardsToGo();
bool GetAutoBoardNumber();
bool GetFirstBoardManually();
bool GetNextSeatings();
bool GetScoreRecap();
bool GetAutoShowScoreRecap();
bool GetAllowScoreErase();
int16_t GetShowRank();
bool GetGameSummary();
int16_t GetSummaryPoints();
bool GetNoPlayByTD();
bool GetTDCall();
int16_t GetShowPlayerNames();
int16_t GetPairNumberEntry();
bool GetResetFunctionKey();
bool GetRecordBidding();
bool GetRecordPlay();
bool GetValidateRecording();
bool GetShowHands();
int16_t GetMemberNumberValidation();
bool GetViewHandRecord();
bool GetEnterHandRecord();
int16_t GetEnterHandRecordEndOf();
bool GetValidateLeadCard();
bool GetMemberNumberEachRound();
bool GetMemberNumberPreload();
int16_t GetLookupTMPlayerDB();
bool GetTextBasedNumber();
QString GetClubsCharacter();
QString GetDiamondsCharacter();
QString GetHeartsCharacter();
QString GetSpadesCharacter();
QString GetNoTrumpCharacter();

// Section "Startup": where the base station was found last (a device path here).
// The serial device of the base station (was a port number; here a device path).
QString GetDonglePort();
// The device of the USB base station (as above).
QString GetUSBPort();

// Section "Firmware": the number stored, or nothing when the key is missing or holds no
// number.
std::optional<int> GetFirmwareScrambleNumber(const SettingKey& key);

// Section "App": publication to the app server.
bool GetAppPublication();
QString GetClubNumber();
// The app-server password in plain text; an empty setting gives the empty text without
// touching the encryption.
QString GetAppPassword();
bool GetShowSessionWindow();
int16_t GetEndPoint();
// The app settings as the app log shows them: publication, club number, session window and end
// point, comma-separated; the password stays out.
QString AppSettingsForLog();
bool GetAltServerPort();
// Seconds, 1 to 300; anything else stored (or nothing) gives 120.
int16_t GetTimeOut();
QString GetGameName();
QString GetTestServerHost();
QString GetTestServiceHost();
QString GetProductionHost();

// Section "Columns": the columns of the received-results list (see ResultColumns.h), by place.
// Visibility defaults to the column's own default; 1 means shown.
int16_t GetResultColumnVisible(int16_t column);
void SaveResultColumnVisible(int16_t column, bool shown);
// A stored (or default) -1 means the column's designed width.
int16_t GetResultColumnWidth(int16_t column);
// The designed width of a result column, in twips, from its text; 0 for no such column.
int16_t DefaultResultColumnWidth(int16_t column);
// Remembers widths in twips, column and width each, all in one save of the settings (see
// RememberSetting).
void RememberResultColumnWidths(const std::vector<std::pair<int16_t, int>>& widths,
                                const QString& where);

// The group-sections and maximum-results pair: the program's values, replaced by the session
// database's `GroupSections` and `MaximumResults` while a session is open and its options
// apply (see SessionSettingsSource.h). Database errors, an empty field included, are raised.
void GetResultsDisplaySettings(bool& groupSections, int16_t& maxResults);

// True when app publication is on and the section's session is shown in the app. A section
// number outside 1 to 78 raises the subscript error (9).
bool IsSectionPublishedToApp(int16_t section);

// The stored text of a key, its default when missing.
QString GetSettingText(const SettingKey& key);

// Writes a key in its stored form: a YesNo key "yes" or "no", a BooleanText key "True" or
// "False", a number in decimal, a text as it stands. A write that does not reach the store
// raises TmError.
void SaveSetting(const SettingKey& key, bool on);
void SaveSetting(const SettingKey& key, int value);
void SaveSetting(const SettingKey& key, const QString& text);
void SaveSetting(const SettingKey& key, const char* text) = delete; // would be taken as a bool

// The changes of one dialog, written as SaveSetting writes each key but saved together by save():
// one replace of the settings file, which waits for the disk once, not once a key.
class SettingChanges {
public:
    void set(const SettingKey& key, bool on);
    void set(const SettingKey& key, int value);
    void set(const SettingKey& key, const QString& text);
    void set(const SettingKey& key, const char* text) = delete; // would be taken as a bool
    // Raises TmError as SaveSetting does; what was set is then not saved, and stays set for
    // another try.
    void save() const;

private:
    struct Change {
        QString section;
        QString key;
        QString text;
    };
    std::vector<Change> m_changes;
};
// Stores the app-server password encrypted.
void SaveAppPassword(const QString& password);

// Stores a value of "WTCP" that the program only remembers for the user's convenience (a
// window's size, the last folder used, the port a base station was found on, the language):
// a write that fails is written to the error log under `where` and the program goes on
// without it, so that a full disk never stops a dialog or a detection. Whether it was stored.
bool RememberSetting(const SettingKey& key, bool on, const QString& where);
bool RememberSetting(const SettingKey& key, int value, const QString& where);
bool RememberSetting(const SettingKey& key, const QString& text, const QString& where);
void RememberSetting(const SettingKey& key, const char* text, const QString& where) = delete;
bool RememberSetting(const QString& section, const QString& key, const QString& value,
                     const QString& where);

} // namespace tally
