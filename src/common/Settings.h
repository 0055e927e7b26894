#pragma once

#include <QString>
#include <cstdint>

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
// (the option dialogs) store the text themselves under `section` and `key`.
struct SettingKey {
    const char* section;
    const char* key;
    SettingKind kind;
    const char* defaultText;
    const char* twin = "";
};

// Every key that a getter reads, all under kSettingsApp. The names are the stored ones,
// spelled as earlier installations wrote them (`Programmode`, `VerticalSpitPosition`).
namespace SettingKeys {
// Section "Settings": program behaviour.
inline constexpr SettingKey DisableServer{"Settings", "DisableServer", SettingKind::BooleanText,
                                          "False"};
inline constexpr SettingKey LastUsedServerType{"Settings", "LastUsedServerType",
                                               SettingKind::WholeNumber, "-1"};
inline constexpr SettingKey Programmode{"Settings", "Programmode", SettingKind::WholeNumber, "0"};
inline constexpr SettingKey ShutDown{"Settings", "ShutDown", SettingKind::YesNo, "no",
                                     "AutoShutDownTPC"};
inline constexpr SettingKey AutoRestoreScores{"Settings", "AutoRestoreScores", SettingKind::YesNo,
                                              "no"};
inline constexpr SettingKey EraseRecords{"Settings", "EraseRecords", SettingKind::YesNo, "no"};
inline constexpr SettingKey ShowOptions{"Settings", "ShowOptions", SettingKind::YesNo, "no"};
inline constexpr SettingKey ScoringProgram{"Settings", "ScoringProgram", SettingKind::WholeNumber,
                                           "0"};
inline constexpr SettingKey ACBLscore_LoadPlayerDB{"Settings", "ACBLscore_LoadPlayerDB",
                                                   SettingKind::YesNo, "no"};
inline constexpr SettingKey AnalyseNewHandrecord{"Settings", "AnalyseNewHandrecord",
                                                 SettingKind::YesNo, "no"};
inline constexpr SettingKey AskForSitoutPair{"Settings", "AskForSitoutPair", SettingKind::YesNo,
                                             "no"};
inline constexpr SettingKey CorrectEWMovement{"Settings", "CorrectEWMovement", SettingKind::YesNo,
                                              "no"};
inline constexpr SettingKey AutoUploadHandrecordToTM2{"Settings", "AutoUploadHandrecordToTM2",
                                                      SettingKind::YesNo, "yes"};
inline constexpr SettingKey PagingSystem{"Settings", "PagingSystem", SettingKind::YesNo, "no"};
inline constexpr SettingKey ExternalUpdateReport{"Settings", "ExternalUpdateReport",
                                                 SettingKind::YesNo, "yes"};
inline constexpr SettingKey ResultTPC{"Settings", "ResultTPC", SettingKind::WholeNumber, "0"};
// Its default depends on the program folder (GetResultMatrix).
inline constexpr SettingKey ResultMatrix{"Settings", "ResultMatrix", SettingKind::WholeNumber, "0"};
inline constexpr SettingKey ResultMatrixScorePoints{"Settings", "ResultMatrixScorePoints",
                                                    SettingKind::Number, "0"};
inline constexpr SettingKey OverrideDbSettings{"Settings", "OverrideDbSettings", SettingKind::YesNo,
                                               "no"};
inline constexpr SettingKey LastUsedProfile{"Settings", "LastUsedProfile", SettingKind::Text,
                                            "default"};

// Section "Settings": scoring.
inline constexpr SettingKey IMPExtremeScores{"Settings", "IMPExtremeScores", SettingKind::Number,
                                             "0"};
inline constexpr SettingKey IMPAveragePlus{"Settings", "IMPAveragePlus", SettingKind::Number, "2"};
inline constexpr SettingKey CrossIMPMethod{"Settings", "CrossIMPMethod", SettingKind::Number, "0"};
inline constexpr SettingKey CrossIMPAveragePlus{"Settings", "CrossIMPAveragePlus",
                                                SettingKind::Number, "2"};
inline constexpr SettingKey GroupSections{"Settings", "GroupSections", SettingKind::YesNo, "yes",
                                          "GroupSections"};
inline constexpr SettingKey MaxResults{"Settings", "MaxResults", SettingKind::Number, "0",
                                       "MaximumResults"};

// Section "Settings": the suspicious-contract check.
inline constexpr SettingKey SuspiciousContractTricksCheck{
    "Settings", "SuspiciousContractTricksCheck", SettingKind::YesNo, "yes"};
inline constexpr SettingKey SuspiciousContractTricksSuit{"Settings", "SuspiciousContractTricksSuit",
                                                         SettingKind::Number, "14"};
inline constexpr SettingKey SuspiciousContractsTricksNT{"Settings", "SuspiciousContractsTricksNT",
                                                        SettingKind::Number, "14"};
inline constexpr SettingKey SuspiciousContractsDDCheck{"Settings", "SuspiciousContractsDDCheck",
                                                       SettingKind::YesNo, "no"};
inline constexpr SettingKey SuspiciousContractsDDTricks{"Settings", "SuspiciousContractsDDTricks",
                                                        SettingKind::Number, "4"};
inline constexpr SettingKey SuspiciousContractsAutocheck{"Settings", "SuspiciousContractsAutocheck",
                                                         SettingKind::YesNo, "no"};

// Section "Settings": files and folders. The folders' defaults are computed by their getters.
inline constexpr SettingKey ImportFileExtension{"Settings", "ImportFileExtension",
                                                SettingKind::Text, ""};
inline constexpr SettingKey ImportFileLocation{"Settings", "ImportFileLocation", SettingKind::Text,
                                               ""};
inline constexpr SettingKey SessionFileLocation{"Settings", "SessionFileLocation",
                                                SettingKind::Text, ""};
inline constexpr SettingKey PBNExportFileLocation{"Settings", "PBNExportFileLocation",
                                                  SettingKind::Text, ""};
inline constexpr SettingKey DUPExportFileLocation{"Settings", "DUPExportFileLocation",
                                                  SettingKind::Text, ""};
inline constexpr SettingKey LogFileLocation{"Settings", "LogFileLocation", SettingKind::Text, ""};
inline constexpr SettingKey TMPlayerDBLocation{"Settings", "TMPlayerDBLocation", SettingKind::Text,
                                               ""};
inline constexpr SettingKey TMProfileLocation{"Settings", "TMProfileLocation", SettingKind::Text,
                                              ""};

// Section "Settings": the main window's dividers.
inline constexpr SettingKey HorizontalSplitPosition{"Settings", "HorizontalSplitPosition",
                                                    SettingKind::Number, "26"};
inline constexpr SettingKey HorizontalBottomSplitPosition{
    "Settings", "HorizontalBottomSplitPosition", SettingKind::Number, "85"};
inline constexpr SettingKey VerticalSpitPosition{"Settings", "VerticalSpitPosition",
                                                 SettingKind::Number, "25"};
inline constexpr SettingKey ResultSplitPosition{"Settings", "ResultSplitPosition",
                                                SettingKind::Number, "80"};

// Section "Settings": terminal options (the twin is the field of the session
// database's `Settings` table that replaces the value where the database's options apply).
inline constexpr SettingKey PreviousResults{"Settings", "PreviousResults", SettingKind::YesNo,
                                            "yes", "ShowResults"};
inline constexpr SettingKey OwnResult{"Settings", "OwnResult", SettingKind::YesNo, "yes",
                                      "ShowOwnResult"};
inline constexpr SettingKey RepeatResult{"Settings", "RepeatResult", SettingKind::YesNo, "no",
                                         "RepeatResults"};
inline constexpr SettingKey ShowPercentage{"Settings", "ShowPercentage", SettingKind::YesNo, "yes",
                                           "ShowPercentage"};
inline constexpr SettingKey LeadCardEntry{"Settings", "LeadCardEntry", SettingKind::YesNo, "no",
                                          "LeadCard"};
inline constexpr SettingKey MemberNumbers{"Settings", "MemberNumbers", SettingKind::YesNo, "no",
                                          "MemberNumbers"};
inline constexpr SettingKey MemberNumbersRequired{
    "Settings", "MemberNumbersRequired", SettingKind::YesNo, "no", "MemberNumbersNoBlankEntry"};
inline constexpr SettingKey Contract{"Settings", "Contract", SettingKind::Number, "1",
                                     "ShowContract"};
inline constexpr SettingKey VerificationMessage{"Settings", "VerificationMessage",
                                                SettingKind::Number, "2", "VerificationTime"};
inline constexpr SettingKey ScorePerspective{"Settings", "ScorePerspective", SettingKind::Number,
                                             "1", "ScorePoints"};
inline constexpr SettingKey AutoPowerOffPeriod{"Settings", "AutoPowerOffPeriod",
                                               SettingKind::Number, "20", "AutopoweroffTime"};
inline constexpr SettingKey AutoPowerOffPeriodRecorder{
    "Settings", "AutoPowerOffPeriodRecorder", SettingKind::Number, "60", "AutopoweroffTime"};
inline constexpr SettingKey ResultEntry{"Settings", "ResultEntry", SettingKind::WholeNumber, "0",
                                        "EnterResultsMethod"};
inline constexpr SettingKey IntermediateContract{"Settings", "IntermediateContract",
                                                 SettingKind::YesNo, "no", "IntermediateResults"};
inline constexpr SettingKey ShowPairNumbers{"Settings", "ShowPairNumbers", SettingKind::YesNo,
                                            "yes", "ShowPairNumbers"};
inline constexpr SettingKey BoardOrderVerification{
    "Settings", "BoardOrderVerification", SettingKind::YesNo, "yes", "BoardOrderVerification"};
inline constexpr SettingKey HandRecordValidation{"Settings", "HandRecordValidation",
                                                 SettingKind::YesNo, "yes", "HandRecordValidation"};
inline constexpr SettingKey PIN{"Settings", "PIN", SettingKind::Text, "5917", "TM2PINcode"};
inline constexpr SettingKey TM2OverviewResults{"Settings", "TM2OverviewResults",
                                               SettingKind::Number, "0", "TM2ResultsOverview"};
inline constexpr SettingKey BoardsToGo{"Settings", "BoardsToGo", SettingKind::YesNo, "yes",
                                       "TM2RemainingBoards"};
inline constexpr SettingKey AutoBoardNumber{"Settings", "AutoBoardNumber", SettingKind::YesNo,
                                            "yes", "TM2AutoBoardNumber"};
inline constexpr SettingKey FirstBoardManually{"Settings", "FirstBoardManually", SettingKind::YesNo,
                                               "no", "TM2FirstBoardManually"};
inline constexpr SettingKey NextSeatings{"Settings", "NextSeatings", SettingKind::YesNo, "yes",
                                         "TM2NextSeatings"};
inline constexpr SettingKey ScoreRecap{"Settings", "ScoreRecap", SettingKind::YesNo, "no",
                                       "TM2ScoreRecap"};
inline constexpr SettingKey AutoShowScoreRecap{"Settings", "AutoShowScoreRecap", SettingKind::YesNo,
                                               "no", "TM2AutoShowScoreRecap"};
inline constexpr SettingKey AllowScoreErase{"Settings", "AllowScoreErase", SettingKind::YesNo, "no",
                                            "TM2ScoreCorrection"};
inline constexpr SettingKey ShowRank{"Settings", "ShowRank", SettingKind::Number, "0",
                                     "TM2Ranking"};
inline constexpr SettingKey GameSummary{"Settings", "GameSummary", SettingKind::YesNo, "no",
                                        "TM2GameSummary"};
inline constexpr SettingKey SummaryPoints{"Settings", "SummaryPoints", SettingKind::Number, "1",
                                          "TM2SummaryPoints"};
inline constexpr SettingKey NoPlayByTD{"Settings", "NoPlayByTD", SettingKind::YesNo, "no",
                                       "TM2ConfirmNP"};
inline constexpr SettingKey TDCall{"Settings", "TDCall", SettingKind::YesNo, "no", "TM2TDCall"};
inline constexpr SettingKey ShowPlayerNames{"Settings", "ShowPlayerNames", SettingKind::Number, "0",
                                            "TM2ShowPlayerNames"};
inline constexpr SettingKey PairNumberEntry{"Settings", "PairNumberEntry", SettingKind::Number, "0",
                                            "TM2PairNumberEntry"};
inline constexpr SettingKey ResetFunctionKey{"Settings", "ResetFunctionKey", SettingKind::YesNo,
                                             "yes", "TM2ResetFunctionKey"};
inline constexpr SettingKey RecordBidding{"Settings", "RecordBidding", SettingKind::YesNo, "no",
                                          "TM2RecordBidding"};
inline constexpr SettingKey RecordPlay{"Settings", "RecordPlay", SettingKind::YesNo, "no",
                                       "TM2RecordPlay"};
inline constexpr SettingKey ValidateRecording{"Settings", "ValidateRecording", SettingKind::YesNo,
                                              "no", "TM2ValidateRecording"};
inline constexpr SettingKey ShowHands{"Settings", "ShowHands", SettingKind::YesNo, "no",
                                      "TM2ShowHands"};
inline constexpr SettingKey MemberNumberValidation{"Settings", "MemberNumberValidation",
                                                   SettingKind::Number, "0", "TM2NumberValidation"};
inline constexpr SettingKey ViewHandRecord{"Settings", "ViewHandRecord", SettingKind::YesNo, "no",
                                           "TM2ViewHandRecord"};
inline constexpr SettingKey EnterHandRecord{"Settings", "EnterHandRecord", SettingKind::YesNo, "no",
                                            "TM2EnterHandRecord"};
inline constexpr SettingKey EnterHandRecordEndOf{
    "Settings", "EnterHandRecordEndOf", SettingKind::Number, "0", "TM2EnterHandRecordWhen"};
inline constexpr SettingKey ValidateLeadCard{"Settings", "ValidateLeadCard", SettingKind::YesNo,
                                             "no", "TM2ValidateLeadCard"};
inline constexpr SettingKey MemberNumberEachRound{
    "Settings", "MemberNumberEachRound", SettingKind::YesNo, "no", "TM2NumberEntryEachRound"};
inline constexpr SettingKey MemberNumberPreload{
    "Settings", "MemberNumberPreload", SettingKind::YesNo, "no", "TM2NumberEntryPreloadValues"};
inline constexpr SettingKey LookupTMPlayerDB{"Settings", "LookupTMPlayerDB", SettingKind::Number,
                                             "0", "TM2NameSource"};
inline constexpr SettingKey TextBasedNumber{"Settings", "TextBasedNumber", SettingKind::YesNo, "no",
                                            "TM2TextBasedNumber"};
inline constexpr SettingKey ClubsCharacter{"Settings", "ClubsCharacter", SettingKind::Text, "C"};
inline constexpr SettingKey DiamondsCharacter{"Settings", "DiamondsCharacter", SettingKind::Text,
                                              "D"};
inline constexpr SettingKey HeartsCharacter{"Settings", "HeartsCharacter", SettingKind::Text, "H"};
inline constexpr SettingKey SpadesCharacter{"Settings", "SpadesCharacter", SettingKind::Text, "S"};
inline constexpr SettingKey NoTrumpCharacter{"Settings", "NoTrumpCharacter", SettingKind::Text,
                                             "NT"};

// Section "Startup": where the base station was found last (a device path here).
inline constexpr SettingKey DonglePort{"Startup", "DonglePort", SettingKind::Text, ""};
inline constexpr SettingKey USBPort{"Startup", "USBPort", SettingKind::Text, ""};

// Section "App": publication to the app server.
inline constexpr SettingKey AppPublication{"App", "AppPublication", SettingKind::YesNo, "no"};
inline constexpr SettingKey ClubNumber{"App", "ClubNumber", SettingKind::Text, ""};
inline constexpr SettingKey Password{"App", "Password", SettingKind::Text, ""};
inline constexpr SettingKey ShowSessionWindow{"App", "ShowSessionWindow", SettingKind::YesNo, "no"};
inline constexpr SettingKey EndPoint{"App", "EndPoint", SettingKind::Number, "3"};
inline constexpr SettingKey AltServerPort{"App", "AltServerPort", SettingKind::YesNo, "no"};
inline constexpr SettingKey TimeOut{"App", "TimeOut", SettingKind::Number, "120"};
inline constexpr SettingKey GameName{"App", "GameName", SettingKind::Text, "Bridge game"};
// The hosts of the three end points; "host:port" replaces the end point's own port.
inline constexpr SettingKey TestServerHost{"App", "TestServerHost", SettingKind::Text,
                                           "apptest.tallymaker.invalid"};
inline constexpr SettingKey TestServiceHost{"App", "TestServiceHost", SettingKind::Text,
                                            "appservice-test.tallymaker.invalid"};
inline constexpr SettingKey ProductionHost{"App", "ProductionHost", SettingKind::Text,
                                           "appservice.tallymaker.invalid"};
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
// The log folder; when nothing is stored, the data folder followed by "Logs", written back.
QString GetLogFileLocation();
// Default: the data folder, with its trailing separator; nothing is written back.
QString GetTMPlayerDBLocation();
// The profile folder; when nothing is stored, the data folder followed by
// "TallymakerProfiles", written back; the folder is created (one level) when nothing of that
// path exists.
QString GetTMProfileLocation();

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

// Section "App": publication to the app server.
bool GetAppPublication();
QString GetClubNumber();
// The app-server password in plain text; an empty setting gives the empty text without
// touching the encryption.
QString GetAppPassword();
bool GetShowSessionWindow();
int16_t GetEndPoint();
bool GetAltServerPort();
// Seconds, 1 to 300; anything else stored (or nothing) gives 120.
int16_t GetTimeOut();
QString GetGameName();
QString GetTestServerHost();
QString GetTestServiceHost();
QString GetProductionHost();

// Section "Columns": the 21 columns (0 to 20) of the received-results list. Visibility
// defaults to 1 for columns up to 16, else 0; 1 means shown.
int16_t GetResultColumnVisible(int16_t column);
// A stored (or default) -1 means the column's default width, held by text 2450 + column.
int16_t GetResultColumnWidth(int16_t column);

// The group-sections and maximum-results pair: the program's values, replaced by the session
// database's `GroupSections` and `MaximumResults` while a session is open and its options
// apply (see SessionSettingsSource.h). Database errors, an empty field included, are raised.
void GetResultsDisplaySettings(bool& groupSections, int16_t& maxResults);

// True when app publication is on and the section's session is shown in the app. A section
// number outside 1 to 78 raises the subscript error (9).
bool IsSectionPublishedToApp(int16_t section);

// Stores a value of "WTCP" that the program only remembers for the user's convenience (a
// window's size, the last folder used, the port a base station was found on, the language):
// a write that fails is written to the error log under `where` and the program goes on
// without it, so that a full disk never stops a dialog or a detection.
void RememberSetting(const QString& section, const QString& key, const QString& value,
                     const QString& where);

} // namespace tally
