/*
 * Reads and writes the program's settings, which are kept as text under a section and a key in the
 * settings store. A reader takes the stored text or the key's default and converts it; where a
 * checked conversion refuses the text, the failure is logged and the default is used instead.
 * Nothing is cached here, so a reader sees what the store holds at the moment of the call. On the
 * writing side, the Save functions let a store error reach the caller, while the Remember
 * functions log it and carry on. A few readers also consult the session database or the section
 * table, which other layers install.
 */
#include "common/Settings.h"

#include "common/FileHelpers.h"
#include "common/Log.h"
#include "common/ResultColumns.h"
#include "common/SectionAppFlags.h"
#include "common/SessionSettingsSource.h"
#include "common/Texts.h"
#include "common/ValueCrypto.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/VbHelpers.h"

#include <QFileInfo>
#include <array>

namespace tally {

namespace {

// A key as the readers take it: most come from the key table, the column keys are built.
struct KeyRef {
    QString section;
    QString key;
    QString defaultText;

    KeyRef(const QString& sectionName, const QString& keyName, const QString& defaultValue)
        : section(sectionName), key(keyName), defaultText(defaultValue) {}
    KeyRef(const SettingKey& k) // NOLINT: every table key reads as itself
        : section(QString::fromLatin1(k.section)), key(QString::fromLatin1(k.key)),
          defaultText(QString::fromLatin1(k.defaultText)) {}
    // Takes the section and key from the table but replaces its default, for settings whose
    // default is only known at run time, such as the program folder.
    KeyRef(const SettingKey& k, const QString& defaultValue)
        : section(QString::fromLatin1(k.section)), key(QString::fromLatin1(k.key)),
          defaultText(defaultValue) {}
};

QString storedText(const KeyRef& ref) {
    return SettingsStore::get(kSettingsApp, ref.section, ref.key, ref.defaultText);
}

// Reads the key and converts its text; a text the conversion refuses gives the default
// (which always converts) and one error-log line naming the key and the text found.
template <typename Convert> auto readAs(const KeyRef& ref, Convert convert) {
    // Read outside the try block, so an error from the store itself goes to the caller and is not
    // answered with the default.
    const QString text = storedText(ref);
    try {
        return convert(text);
    } catch (const TmError& error) {
        // All four texts go into one arg call, which fills the places in a single pass. With
        // chained calls, a stored text that contains "%4" would be taken for a place and garble
        // the line.
        WriteErrorLog(ErrorLogText(QStringLiteral("ReadSetting; Key=%1\\%2; Value=\"%3\"; "
                                                  "Default=%4")
                                       .arg(ref.section, ref.key, text, ref.defaultText),
                                   error));
        // This second conversion is not guarded: a default that does not convert would raise its
        // error in the caller. A new key or computed default must therefore suit the reader used
        // for it.
        return convert(ref.defaultText);
    }
}

// Only the exact lower-case text "yes" is on. "Yes", "1", "True" and an empty text all read as
// off, and nothing is logged.
bool readYesNo(const KeyRef& ref) {
    return storedText(ref) == QLatin1String("yes");
}

// Parses with Val, where readWholeNumber uses NumberFromText. Both end in ToInt16, so a stored
// 40000 overflows 16 bits, is logged and gives the default.
int16_t readNumber(const KeyRef& ref) {
    return readAs(ref, [](const QString& text) { return ToInt16(Val(text)); });
}

// Text that is not a number raises a type mismatch in NumberFromText, so it is logged and the
// default is used.
int16_t readWholeNumber(const KeyRef& ref) {
    return readAs(ref, [](const QString& text) { return ToInt16(NumberFromText(text)); });
}

bool readBooleanText(const KeyRef& ref) {
    return readAs(ref, [](const QString& text) { return BooleanFromText(text); });
}

QString readText(const KeyRef& ref) {
    return storedText(ref);
}

// A folder setting whose default is computed and written back when nothing is stored.
QString readFolderWrittenBack(const SettingKey& key, const QString& subfolder) {
    // The empty default makes a missing key and a stored empty text look alike; both lead to the
    // computed folder below.
    const KeyRef ref(key, QString());
    const QString stored = readText(ref);
    if (!stored.isEmpty())
        return stored;
    const QString value = JoinPath(DataFolderName(), subfolder);
    try {
        SettingsStore::save(kSettingsApp, ref.section, ref.key, value);
    } catch (const TmError&) {
        // Not logged: the log folder is one of these, and the same default is computed again
        // at the next read, so nothing is lost.
    }
    return value;
}

const QString kColumnsSection = QStringLiteral("Columns");

// The prefix and number form the key, so column 3 with "ResultColumnWidth_" gives
// "ResultColumnWidth_3". The number is not range-checked here, and changing a prefix would orphan
// the values already stored.
QString columnKey(const char* prefix, int16_t column) {
    return QString::fromLatin1(prefix) + QString::number(column);
}

// The stored form of a value of the key's kind.
QString storedForm(const SettingKey& key, bool on) {
    // The written form has to match the key's reader: readBooleanText parses the text of BoolText,
    // while readYesNo accepts nothing but "yes" as on.
    if (key.kind == SettingKind::BooleanText)
        return BoolText(on);
    Q_ASSERT(key.kind == SettingKind::YesNo);
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

QString storedForm(const SettingKey&, int value) {
    return QString::number(value);
}

// Text is stored as it is. The argument must be a QString already, because a plain string literal
// would convert to bool and choose the on/off overload.
QString storedForm(const SettingKey&, const QString& text) {
    return text;
}

// A store error passes through to the caller; rememberStored is the variant that logs it.
void saveStored(const SettingKey& key, const QString& text) {
    SettingsStore::save(kSettingsApp, QString::fromLatin1(key.section),
                        QString::fromLatin1(key.key), text);
}

bool rememberStored(const SettingKey& key, const QString& text, const QString& where) {
    return RememberSetting(QString::fromLatin1(key.section), QString::fromLatin1(key.key), text, where);
}

} // namespace

// Held as Boolean text and not as yes/no, so readYesNo would not recognise its stored form.
bool GetDisableServer() {
    return readBooleanText(SettingKeys::DisableServer);
}

int16_t GetLastUsedServerType() {
    return readWholeNumber(SettingKeys::LastUsedServerType);
}

int16_t GetProgramMode() {
    return readWholeNumber(SettingKeys::Programmode);
}

bool GetShutDown() {
    return readYesNo(SettingKeys::ShutDown);
}

bool GetAutoRestoreScores() {
    return readYesNo(SettingKeys::AutoRestoreScores);
}

bool GetEraseRecords() {
    return readYesNo(SettingKeys::EraseRecords);
}

bool GetShowOptions() {
    return readYesNo(SettingKeys::ShowOptions);
}

int16_t GetScoringProgram() {
    return readWholeNumber(SettingKeys::ScoringProgram);
}

bool GetACBLscoreLoadPlayerDB() {
    return readYesNo(SettingKeys::ACBLscore_LoadPlayerDB);
}

bool GetAnalyseNewHandrecord() {
    return readYesNo(SettingKeys::AnalyseNewHandrecord);
}

bool GetAskForSitoutPair() {
    return readYesNo(SettingKeys::AskForSitoutPair);
}

bool GetCorrectEWMovement() {
    return readYesNo(SettingKeys::CorrectEWMovement);
}

bool GetAutoUploadHandrecordToTM2() {
    return readYesNo(SettingKeys::AutoUploadHandrecordToTM2);
}

bool GetPagingSystem() {
    return readYesNo(SettingKeys::PagingSystem);
}

bool GetExternalUpdateReport() {
    return readYesNo(SettingKeys::ExternalUpdateReport);
}

// The number picks the notation for results on the screen: 0 relative, 1 total tricks, 2 American.
// The range is not checked here.
int16_t GetResultTPC() {
    return readWholeNumber(SettingKeys::ResultTPC);
}

int16_t GetResultMatrixScorePoints() {
    return readNumber(SettingKeys::ResultMatrixScorePoints);
}

// When on, the program's settings win over those in the session database, unless this computer is
// set to follow the database; SessionSettingsApply combines the two.
bool GetOverrideDbSettings() {
    return readYesNo(SettingKeys::OverrideDbSettings);
}

QString GetLastUsedProfile() {
    return readText(SettingKeys::LastUsedProfile);
}

QString GetLanguageSetting() {
    return readText(SettingKeys::Language);
}

// Converted by toInt and not by readAs: text that is not a number gives 0 without a log line or
// the default, and the result is not limited to 16 bits.
int GetEnableLiveRanking() {
    return readText(SettingKeys::EnableLiveRanking).trimmed().toInt();
}

int16_t GetIMPExtremeScores() {
    return readNumber(SettingKeys::IMPExtremeScores);
}

int16_t GetIMPAveragePlus() {
    return readNumber(SettingKeys::IMPAveragePlus);
}

int16_t GetCrossIMPMethod() {
    return readNumber(SettingKeys::CrossIMPMethod);
}

int16_t GetCrossIMPAveragePlus() {
    return readNumber(SettingKeys::CrossIMPAveragePlus);
}

bool GetGroupSections() {
    return readYesNo(SettingKeys::GroupSections);
}

int16_t GetMaxResults() {
    return readNumber(SettingKeys::MaxResults);
}

bool GetSuspiciousContractTricksCheck() {
    return readYesNo(SettingKeys::SuspiciousContractTricksCheck);
}

int16_t GetSuspiciousContractTricksSuit() {
    return readNumber(SettingKeys::SuspiciousContractTricksSuit);
}

int16_t GetSuspiciousContractsTricksNT() {
    return readNumber(SettingKeys::SuspiciousContractsTricksNT);
}

bool GetSuspiciousContractsDDCheck() {
    return readYesNo(SettingKeys::SuspiciousContractsDDCheck);
}

int16_t GetSuspiciousContractsDDTricks() {
    return readNumber(SettingKeys::SuspiciousContractsDDTricks);
}

bool GetSuspiciousContractsAutocheck() {
    return readYesNo(SettingKeys::SuspiciousContractsAutocheck);
}

QString GetImportFileExtension() {
    return readText(SettingKeys::ImportFileExtension);
}

int16_t GetHorizontalSplitPosition() {
    return readNumber(SettingKeys::HorizontalSplitPosition);
}

int16_t GetHorizontalBottomSplitPosition() {
    return readNumber(SettingKeys::HorizontalBottomSplitPosition);
}

int16_t GetVerticalSplitPosition() {
    return readNumber(SettingKeys::VerticalSpitPosition);
}

int16_t GetResultSplitPosition() {
    return readNumber(SettingKeys::ResultSplitPosition);
}

bool GetPreviousResults() {
    return readYesNo(SettingKeys::PreviousResults);
}

bool GetOwnResult() {
    return readYesNo(SettingKeys::OwnResult);
}

bool GetRepeatResult() {
    return readYesNo(SettingKeys::RepeatResult);
}

bool GetShowPercentage() {
    return readYesNo(SettingKeys::ShowPercentage);
}

bool GetLeadCardEntry() {
    return readYesNo(SettingKeys::LeadCardEntry);
}

bool GetMemberNumbers() {
    return readYesNo(SettingKeys::MemberNumbers);
}

bool GetMemberNumbersRequired() {
    return readYesNo(SettingKeys::MemberNumbersRequired);
}

int16_t GetContract() {
    return readNumber(SettingKeys::Contract);
}

int16_t GetVerificationMessage() {
    return readNumber(SettingKeys::VerificationMessage);
}

int16_t GetScorePerspective() {
    return readNumber(SettingKeys::ScorePerspective);
}

int16_t GetAutoPowerOffPeriod() {
    return readNumber(SettingKeys::AutoPowerOffPeriod);
}

int16_t GetAutoPowerOffPeriodRecorder() {
    return readNumber(SettingKeys::AutoPowerOffPeriodRecorder);
}

int16_t GetResultEntry() {
    return readWholeNumber(SettingKeys::ResultEntry);
}

bool GetIntermediateContract() {
    return readYesNo(SettingKeys::IntermediateContract);
}

bool GetShowPairNumbers() {
    return readYesNo(SettingKeys::ShowPairNumbers);
}

bool GetBoardOrderVerification() {
    return readYesNo(SettingKeys::BoardOrderVerification);
}

bool GetHandRecordValidation() {
    return readYesNo(SettingKeys::HandRecordValidation);
}

// Kept as text so that leading zeros survive: "0012" stays four characters long.
QString GetPIN() {
    return readText(SettingKeys::PIN);
}

int16_t GetTM2OverviewResults() {
    return readNumber(SettingKeys::TM2OverviewResults);
}

bool GetBoardsToGo() {
    return readYesNo(SettingKeys::BoardsToGo);
}

bool GetAutoBoardNumber() {
    return readYesNo(SettingKeys::AutoBoardNumber);
}

bool GetFirstBoardManually() {
    return readYesNo(SettingKeys::FirstBoardManually);
}

bool GetNextSeatings() {
    return readYesNo(SettingKeys::NextSeatings);
}

bool GetScoreRecap() {
    return readYesNo(SettingKeys::ScoreRecap);
}

bool GetAutoShowScoreRecap() {
    return readYesNo(SettingKeys::AutoShowScoreRecap);
}

bool GetAllowScoreErase() {
    return readYesNo(SettingKeys::AllowScoreErase);
}

int16_t GetShowRank() {
    return readNumber(SettingKeys::ShowRank);
}

bool GetGameSummary() {
    return readYesNo(SettingKeys::GameSummary);
}

int16_t GetSummaryPoints() {
    return readNumber(SettingKeys::SummaryPoints);
}

bool GetNoPlayByTD() {
    return readYesNo(SettingKeys::NoPlayByTD);
}

bool GetTDCall() {
    return readYesNo(SettingKeys::TDCall);
}

int16_t GetShowPlayerNames() {
    return readNumber(SettingKeys::ShowPlayerNames);
}

int16_t GetPairNumberEntry() {
    return readNumber(SettingKeys::PairNumberEntry);
}

bool GetResetFunctionKey() {
    return readYesNo(SettingKeys::ResetFunctionKey);
}

bool GetRecordBidding() {
    return readYesNo(SettingKeys::RecordBidding);
}

bool GetRecordPlay() {
    return readYesNo(SettingKeys::RecordPlay);
}

bool GetValidateRecording() {
    return readYesNo(SettingKeys::ValidateRecording);
}

bool GetShowHands() {
    return readYesNo(SettingKeys::ShowHands);
}

int16_t GetMemberNumberValidation() {
    return readNumber(SettingKeys::MemberNumberValidation);
}

bool GetViewHandRecord() {
    return readYesNo(SettingKeys::ViewHandRecord);
}

bool GetEnterHandRecord() {
    return readYesNo(SettingKeys::EnterHandRecord);
}

int16_t GetEnterHandRecordEndOf() {
    return readNumber(SettingKeys::EnterHandRecordEndOf);
}

bool GetValidateLeadCard() {
    return readYesNo(SettingKeys::ValidateLeadCard);
}

bool GetMemberNumberEachRound() {
    return readYesNo(SettingKeys::MemberNumberEachRound);
}

bool GetMemberNumberPreload() {
    return readYesNo(SettingKeys::MemberNumberPreload);
}

int16_t GetLookupTMPlayerDB() {
    return readNumber(SettingKeys::LookupTMPlayerDB);
}

bool GetTextBasedNumber() {
    return readYesNo(SettingKeys::TextBasedNumber);
}

QString GetClubsCharacter() {
    return readText(SettingKeys::ClubsCharacter);
}

QString GetDiamondsCharacter() {
    return readText(SettingKeys::DiamondsCharacter);
}

QString GetHeartsCharacter() {
    return readText(SettingKeys::HeartsCharacter);
}

QString GetSpadesCharacter() {
    return readText(SettingKeys::SpadesCharacter);
}

QString GetNoTrumpCharacter() {
    return readText(SettingKeys::NoTrumpCharacter);
}

QString GetDonglePort() {
    return readText(SettingKeys::DonglePort);
}

QString GetUSBPort() {
    return readText(SettingKeys::USBPort);
}

bool GetAppPublication() {
    return readYesNo(SettingKeys::AppPublication);
}

QString GetClubNumber() {
    return readText(SettingKeys::ClubNumber);
}

bool GetShowSessionWindow() {
    return readYesNo(SettingKeys::ShowSessionWindow);
}

int16_t GetEndPoint() {
    return readNumber(SettingKeys::EndPoint);
}

// Joins publication, club number, session window and end point with commas, in that order. Each
// value is read afresh, so the line shows the settings as they are at the time of logging.
QString AppSettingsForLog() {
    return BoolText(GetAppPublication()) + QLatin1Char(',') + GetClubNumber() + QLatin1Char(',') +
           BoolText(GetShowSessionWindow()) + QLatin1Char(',') + QString::number(GetEndPoint());
}

bool GetAltServerPort() {
    return readYesNo(SettingKeys::AltServerPort);
}

QString GetTestServerHost() {
    return readText(SettingKeys::TestServerHost);
}

QString GetTestServiceHost() {
    return readText(SettingKeys::TestServiceHost);
}

QString GetProductionHost() {
    return readText(SettingKeys::ProductionHost);
}

QString GetGameName() {
    return readText(SettingKeys::GameName);
}

// The default depends on the companion program: 2 when it is present, otherwise 0. A stored number
// wins over both, and a stored text that does not convert falls back to the same computed default.
int16_t GetResultMatrix() {
    const bool converter = CompanionProgramPresent();
    return readWholeNumber(
        KeyRef(SettingKeys::ResultMatrix, converter ? QStringLiteral("2") : QStringLiteral("0")));
}

// The default is the program folder and, unlike the log folder's, is not written back. While
// nothing is stored, the location therefore follows the program folder. The session, PBN, DUP and
// TM2 locations work the same way.
QString GetImportFileLocation() {
    return readText(KeyRef(SettingKeys::ImportFileLocation, ProgramFolder()));
}

QString GetSessionFileLocation() {
    return readText(KeyRef(SettingKeys::SessionFileLocation, ProgramFolder()));
}

QString GetPBNExportFileLocation() {
    return readText(KeyRef(SettingKeys::PBNExportFileLocation, ProgramFolder()));
}

QString GetDUPExportFileLocation() {
    return readText(KeyRef(SettingKeys::DUPExportFileLocation, ProgramFolder()));
}

QString GetLogFileLocation() {
    return readFolderWrittenBack(SettingKeys::LogFileLocation, QStringLiteral("Logs"));
}

QString GetTM2FileLocation() {
    return readText(KeyRef(SettingKeys::TM2FileLocation, ProgramFolder()));
}

QString GetACBLscoreClubPlayernLocation() {
    return readText(SettingKeys::ACBLscore_ClubPlayernLocation);
}

std::optional<int> GetFirmwareScrambleNumber(const SettingKey& key) {
    bool ok = false;
    // Base 0 lets the prefix choose the base: "0x1F" gives 31, "31" gives 31 and "010" is octal
    // and gives 8. Empty or malformed text gives nullopt, which callers can tell from a stored 0.
    const int value = readText(key).toInt(&ok, 0);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString GetTMPlayerDBLocation() {
    const KeyRef ref(SettingKeys::TMPlayerDBLocation, QString());
    // Tests for the key itself and not for an empty text, so an empty location that was stored on
    // purpose is kept and not replaced by the data folder.
    if (SettingsStore::contains(kSettingsApp, ref.section, ref.key))
        return KeptPlace(readText(ref));
    return KeptPlace(DataFolderName() + QLatin1Char('/'));
}

QString GetTMProfileLocation() {
    // The folder written back is the computed one; KeptPlace is applied to the value afterwards,
    // at each read.
    const QString value = KeptPlace(readFolderWrittenBack(SettingKeys::TMProfileLocation,
                                                          QStringLiteral("TallymakerProfiles")));
    // A nonzero result of MakeFolder counts as failure. The folder is created on first use, so
    // this getter can change the disk and can raise PathNotFound.
    if (!QFileInfo::exists(value) && MakeFolder(value, 0777))
        throw TmError(ErrorNumber::PathNotFound, QStringLiteral("Path not found: ") + value,
                      QStringLiteral("GetTMProfileLocation"));
    return value;
}

int16_t GetTimeOut() {
    const int16_t seconds = readNumber(SettingKeys::TimeOut);
    // Only 1 to 300 is accepted: 300 is kept, while 0 and 301 both give 120. The check comes after
    // readNumber, so it covers the key's default too.
    return seconds >= 1 && seconds <= 300 ? seconds : int16_t{120};
}

QString GetAppPassword() {
    const QString stored = readText(SettingKeys::Password);
    // An empty text means that no password is set, and it is returned without being passed to the
    // decryption.
    if (stored.isEmpty())
        return {};
    return DecryptSettingValue(stored);
}

int16_t GetResultColumnVisible(int16_t column) {
    // The range is tested before the column table is indexed. A column outside it is not refused;
    // it merely gets "0" as its default.
    const bool shown =
        column >= 0 && column < kResultColumns && kResultColumnSpecs[size_t(column)].shownByDefault;
    return readNumber(KeyRef(kColumnsSection, columnKey("ResultColumnVisible_", column),
                             shown ? QStringLiteral("1") : QStringLiteral("0")));
}

// Writes "1" or "0" and not "yes" or "no", because GetResultColumnVisible reads the value back as
// a number.
void SaveResultColumnVisible(int16_t column, bool shown) {
    SettingsStore::save(kSettingsApp, kColumnsSection, columnKey("ResultColumnVisible_", column),
                        shown ? QStringLiteral("1") : QStringLiteral("0"));
}

void RememberResultColumnWidths(const std::vector<std::pair<int16_t, int>>& widths,
                                const QString& where) {
    // The widths are collected first and handed to the store in one call. A failure is logged
    // under the caller's name and not raised, so losing the widths does not interrupt the caller.
    QList<std::pair<QString, QString>> values;
    for (const auto& [column, twips] : widths)
        values.append({columnKey("ResultColumnWidth_", column), QString::number(twips)});
    try {
        SettingsStore::saveAll(kSettingsApp, kColumnsSection, values);
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(where, error));
    }
}

int16_t GetResultColumnWidth(int16_t column) {
    const int16_t width = readNumber(
        KeyRef(kColumnsSection, columnKey("ResultColumnWidth_", column), QStringLiteral("-1")));
    // -1 marks a width that was not stored, so a stored -1 also gives the designed width. A stored
    // 0 is a real width and is returned.
    return width != -1 ? width : DefaultResultColumnWidth(column);
}

int16_t DefaultResultColumnWidth(int16_t column) {
    if (column < 0 || column >= kResultColumns)
        return 0;
    // This conversion does not go through readAs, so a designed width beyond 16 bits would raise
    // the overflow error in the caller. An unknown column has already been given 0.
    return ToInt16(Val(GetText(kResultColumnSpecs[size_t(column)].designedWidth)));
}

void GetResultsDisplaySettings(bool& groupSections, int16_t& maxResults) {
    // The program's own values are set first, so each one stands unless the session database
    // supplies a replacement. With the default query, that takes an open session and the first row
    // of its table.
    groupSections = GetGroupSections();
    maxResults = GetMaxResults();
    try {
        // The two fields are replaced independently. If the second one raises an error, maxResults
        // may already hold the database's value while groupSections still holds the program's.
        if (const auto value = SessionSettingValue(QStringLiteral("MaximumResults")))
            maxResults = SessionValueToInt16(*value);
        if (const auto value = SessionSettingValue(QStringLiteral("GroupSections")))
            groupSections = SessionValueToBoolean(*value);
    } catch (const TmError& error) {
        // Adds this function's name to the error before passing it on; a null or unusable database
        // value is not covered up by the program's setting.
        throw error.at(QStringLiteral("GetResultsDisplaySettings"));
    }
}

bool IsSectionPublishedToApp(int16_t section) {
    // The section table relies on its callers for this check, so it must stay ahead of the lookup,
    // even when publication is off.
    if (section < 1 || section > 78)
        throw TmError(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"),
                      QStringLiteral("IsSectionPublishedToApp"));
    // Both switches must be on. The section table is not asked while publication is off, and
    // without an installed table the answer is false.
    return GetAppPublication() && SectionAppFlags::current().showInApp(section);
}

// Gives the text as stored, without conversion. For the password key that is the encrypted form,
// so use GetAppPassword there.
QString GetSettingText(const SettingKey& key) {
    return readText(key);
}

// The key's kind decides the text written, so on is stored as "yes" for a yes/no key and as
// Boolean text for the other kind.
void SaveSetting(const SettingKey& key, bool on) {
    saveStored(key, storedForm(key, on));
}

void SaveSetting(const SettingKey& key, int value) {
    saveStored(key, storedForm(key, value));
}

void SaveSetting(const SettingKey& key, const QString& text) {
    saveStored(key, storedForm(key, text));
}

void SettingChanges::set(const SettingKey& key, bool on) {
    set(key, storedForm(key, on));
}

void SettingChanges::set(const SettingKey& key, int value) {
    set(key, storedForm(key, value));
}

// The other two overloads convert their value and end here, where the text form passes unchanged.
// Changes are only collected, in the order of the calls, and a key set twice is held twice;
// nothing reaches the store before save.
void SettingChanges::set(const SettingKey& key, const QString& text) {
    m_changes.push_back({QString::fromLatin1(key.section), QString::fromLatin1(key.key),
                         storedForm(key, text)});
}

// Hands all collected changes to the store in one call and lets its error reach the caller. The
// list is not cleared, so a second call writes the same values again.
void SettingChanges::save() const {
    QList<SettingsStore::Value> values;
    values.reserve(qsizetype(m_changes.size()));
    for (const Change& change : m_changes)
        values.push_back({change.section, change.key, change.text});
    SettingsStore::saveAll(kSettingsApp, values);
}

// The counterpart of GetAppPassword: encryption here and decryption there must stay a matching
// pair, or passwords already stored become unreadable.
void SaveAppPassword(const QString& password) {
    saveStored(SettingKeys::Password, EncryptSettingValue(password));
}

// For values the program can do without: a failed write is logged under the given place and
// reported as false, so the caller needs no error handling.
bool RememberSetting(const SettingKey& key, bool on, const QString& where) {
    return rememberStored(key, storedForm(key, on), where);
}

bool RememberSetting(const SettingKey& key, int value, const QString& where) {
    return rememberStored(key, storedForm(key, value), where);
}

bool RememberSetting(const SettingKey& key, const QString& text, const QString& where) {
    return rememberStored(key, storedForm(key, text), where);
}

// The other Remember overloads end here. Only a TmError is turned into a log line and false; any
// other exception still reaches the caller.
bool RememberSetting(const QString& section, const QString& key, const QString& value,
                     const QString& where) {
    try {
        SettingsStore::save(kSettingsApp, section, key, value);
        return true;
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(where, error));
        return false;
    }
}

} // namespace tally
