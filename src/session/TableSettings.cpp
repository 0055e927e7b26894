/*
 * Gathers a section's terminal options and packs them into the bit fields of the settings command.
 * readOptions fills a TerminalOptions from this computer's settings and then lets the session
 * database replace them, both passes driven by the one table Options. BuildTableSettings picks the
 * layout by server type and hands it the result. The layouts clamp plain numbers through FieldFit
 * and map the rest with the small bit helpers, which keeps every value inside its own field.
 * Options that the chosen layout has no place for are read all the same and dropped.
 */
#include "session/TableSettings.h"
#include "session/LiveSessionState.h"

#include "common/Log.h"
#include "common/SessionSettingsSource.h"
#include "common/Settings.h"
#include "link/ServerServices.h"
#include "platform/VbHelpers.h"
#include "session/SectionTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <variant>

namespace tally {

namespace {

constexpr int RecorderServerType = 2;
constexpr int SecondGenerationServerType = 4;
// The second of the two cross-IMP scoring types, the one the terminals are told about.
constexpr int16_t CrossImpsScoringType4 = 4;

// The options of one section, each named after its field of the Settings table.
struct TerminalOptions {
    bool ShowResults = false;
    // Narrows ShowResults. The standard layout sends it only while ShowResults is on; type 4 sends
    // it inverted, in a bit of its own.
    bool ShowOwnResult = false;
    int16_t VerificationTime = 0;
    // Only the value 1 counts: it clears the contract bit, and any other value sets it, in all
    // three layouts.
    int16_t ShowContract = 0;
    int16_t ScorePoints = 0;
    // Has a whole byte in the 4-byte layouts but seven bits for type 4, where the eighth carries
    // the terminal's reset.
    int16_t AutopoweroffTime = 0;
    bool RepeatResults = false;
    bool ShowPercentage = false;
    bool LeadCard = false;
    bool MemberNumbers = false;
    bool MemberNumbersNoBlankEntry = false;
    bool ShowPairNumbers = false;
    int16_t EnterResultsMethod = 0;
    bool IntermediateResults = false;
    bool BoardOrderVerification = false;
    // Goes out in the recorder layout only.
    bool HandRecordValidation = false;
    QString TM2PINcode;
    int16_t TM2ResultsOverview = 0;
    bool TM2RemainingBoards = false;
    bool TM2AutoBoardNumber = false;
    bool TM2FirstBoardManually = false;
    bool TM2ScoreRecap = false;
    bool TM2AutoShowScoreRecap = false;
    bool TM2ScoreCorrection = false;
    bool TM2NextSeatings = false;
    bool TM2ConfirmNP = false;
    bool TM2TDCall = false;
    int16_t TM2PairNumberEntry = 0;
    bool TM2ResetFunctionKey = false;
    bool TM2RecordBidding = false;
    bool TM2RecordPlay = false;
    bool TM2ValidateRecording = false;
    bool TM2ShowHands = false;
    int16_t TM2ShowPlayerNames = 0;
    int16_t TM2NumberValidation = 0;
    int16_t TM2Ranking = 0;
    bool TM2GameSummary = false;
    int16_t TM2SummaryPoints = 0;
    bool TM2ViewHandRecord = false;
    bool TM2EnterHandRecord = false;
    // Chooses between two bits of the type 4 layout: 1 sets bit 5, 0 sets bit 7, and any other
    // value sets neither, even with TM2EnterHandRecord on.
    int16_t TM2EnterHandRecordWhen = 0;
    bool TM2ValidateLeadCard = false;
    bool TM2NumberEntryEachRound = false;
    bool TM2NumberEntryPreloadValues = false;
};

// One option: this computer's setting (its key names the Settings field as its twin) and
// where the option is kept.
template <typename T> struct Option {
    // A new option needs a field in TerminalOptions, a row in Options and a place in a layout. The
    // size of Options must match its rows: with fewer rows than that, the last elements hold null
    // pointers, which readOptions would call through.
    const SettingKey* key;
    T (*program)();
    T TerminalOptions::*member;
};
using AnyOption = std::variant<Option<bool>, Option<int16_t>, Option<QString>>;

using O = TerminalOptions;
namespace K = SettingKeys;

// In the order in which the database's values are taken.
const std::array<AnyOption, 44> Options{{
    Option<bool>{&K::PreviousResults, GetPreviousResults, &O::ShowResults},
    Option<bool>{&K::OwnResult, GetOwnResult, &O::ShowOwnResult},
    Option<int16_t>{&K::VerificationMessage, GetVerificationMessage, &O::VerificationTime},
    Option<int16_t>{&K::Contract, GetContract, &O::ShowContract},
    Option<int16_t>{&K::ScorePerspective, GetScorePerspective, &O::ScorePoints},
    Option<int16_t>{&K::AutoPowerOffPeriod, GetAutoPowerOffPeriod, &O::AutopoweroffTime},
    Option<bool>{&K::RepeatResult, GetRepeatResult, &O::RepeatResults},
    Option<bool>{&K::ShowPercentage, GetShowPercentage, &O::ShowPercentage},
    Option<bool>{&K::LeadCardEntry, GetLeadCardEntry, &O::LeadCard},
    Option<bool>{&K::MemberNumbers, GetMemberNumbers, &O::MemberNumbers},
    Option<bool>{&K::MemberNumbersRequired, GetMemberNumbersRequired,
                 &O::MemberNumbersNoBlankEntry},
    Option<bool>{&K::ShowPairNumbers, GetShowPairNumbers, &O::ShowPairNumbers},
    Option<int16_t>{&K::ResultEntry, GetResultEntry, &O::EnterResultsMethod},
    Option<bool>{&K::IntermediateContract, GetIntermediateContract, &O::IntermediateResults},
    Option<bool>{&K::BoardOrderVerification, GetBoardOrderVerification, &O::BoardOrderVerification},
    Option<bool>{&K::HandRecordValidation, GetHandRecordValidation, &O::HandRecordValidation},
    Option<QString>{&K::PIN, GetPIN, &O::TM2PINcode},
    Option<int16_t>{&K::TM2OverviewResults, GetTM2OverviewResults, &O::TM2ResultsOverview},
    Option<bool>{&K::BoardsToGo, GetBoardsToGo, &O::TM2RemainingBoards},
    Option<bool>{&K::AutoBoardNumber, GetAutoBoardNumber, &O::TM2AutoBoardNumber},
    Option<bool>{&K::FirstBoardManually, GetFirstBoardManually, &O::TM2FirstBoardManually},
    Option<bool>{&K::ScoreRecap, GetScoreRecap, &O::TM2ScoreRecap},
    Option<bool>{&K::AutoShowScoreRecap, GetAutoShowScoreRecap, &O::TM2AutoShowScoreRecap},
    Option<bool>{&K::AllowScoreErase, GetAllowScoreErase, &O::TM2ScoreCorrection},
    Option<bool>{&K::NextSeatings, GetNextSeatings, &O::TM2NextSeatings},
    Option<bool>{&K::NoPlayByTD, GetNoPlayByTD, &O::TM2ConfirmNP},
    Option<bool>{&K::TDCall, GetTDCall, &O::TM2TDCall},
    Option<int16_t>{&K::PairNumberEntry, GetPairNumberEntry, &O::TM2PairNumberEntry},
    Option<bool>{&K::ResetFunctionKey, GetResetFunctionKey, &O::TM2ResetFunctionKey},
    Option<bool>{&K::RecordBidding, GetRecordBidding, &O::TM2RecordBidding},
    Option<bool>{&K::RecordPlay, GetRecordPlay, &O::TM2RecordPlay},
    Option<bool>{&K::ValidateRecording, GetValidateRecording, &O::TM2ValidateRecording},
    Option<bool>{&K::ShowHands, GetShowHands, &O::TM2ShowHands},
    Option<int16_t>{&K::ShowPlayerNames, GetShowPlayerNames, &O::TM2ShowPlayerNames},
    Option<int16_t>{&K::MemberNumberValidation, GetMemberNumberValidation, &O::TM2NumberValidation},
    Option<int16_t>{&K::ShowRank, GetShowRank, &O::TM2Ranking},
    Option<bool>{&K::GameSummary, GetGameSummary, &O::TM2GameSummary},
    Option<int16_t>{&K::SummaryPoints, GetSummaryPoints, &O::TM2SummaryPoints},
    Option<bool>{&K::ViewHandRecord, GetViewHandRecord, &O::TM2ViewHandRecord},
    Option<bool>{&K::EnterHandRecord, GetEnterHandRecord, &O::TM2EnterHandRecord},
    Option<int16_t>{&K::EnterHandRecordEndOf, GetEnterHandRecordEndOf, &O::TM2EnterHandRecordWhen},
    Option<bool>{&K::ValidateLeadCard, GetValidateLeadCard, &O::TM2ValidateLeadCard},
    Option<bool>{&K::MemberNumberEachRound, GetMemberNumberEachRound, &O::TM2NumberEntryEachRound},
    Option<bool>{&K::MemberNumberPreload, GetMemberNumberPreload, &O::TM2NumberEntryPreloadValues},
}};

// The type of the option's member selects the overload. All three must stand before readOptions,
// because its generic lambda finds them by ordinary lookup from that point, and their argument
// types do not lead back to this namespace.
void takeDatabaseValue(bool& option, const QVariant& value) {
    option = SessionValueToBoolean(value);
}

void takeDatabaseValue(int16_t& option, const QVariant& value) {
    option = SessionValueToInt16(value);
}

// The database keeps the PIN as a number: written with at least four digits, so that 42 is
// the PIN 0042.
void takeDatabaseValue(QString& pin, const QVariant& value) {
    const QString text = value.toString();
    // Text that is no number is kept as it stands; pinDigit later sends 0 for each character that
    // is not a digit.
    if (!IsNumeric(text)) {
        pin = text;
        return;
    }
    const long long number = std::llround(NumberFromText(text));
    // The sign is set aside while padding and put back in front afterwards, so that the zeros go
    // between it and the digits: -42 becomes -0042. A number of more than four digits is not cut
    // here, but the type 4 layout reads the first four characters only.
    pin = QString::number(std::llabs(number)).rightJustified(4, u'0');
    if (number < 0)
        pin.prepend(u'-');
}

// Later sources win: first this computer's setting for every option, then the recorder's own
// power-off period, then each value the database holds. Swapping the two loops would make the
// database's values ineffective.
TerminalOptions readOptions(SectionId section, int serverType) {
    TerminalOptions options;
    for (const AnyOption& option : Options)
        std::visit([&options](const auto& o) { options.*o.member = o.program(); }, option);
    // Stands before the database pass, so that a power-off time in the Settings row still replaces
    // the recorder's period.
    if (serverType == RecorderServerType)
        options.AutopoweroffTime = GetAutoPowerOffPeriodRecorder();

    const SessionSettingQuery row{SettingsRow::SectionOrFirst, section.value, true};
    // Checked once here, not for each of the options: a loading reads them for every table.
    if (!SessionSettingsReadable(row))
        return options;
    // The column read is the twin name of the option's key, so a renamed key twin changes which
    // Settings field supplies the value. An absent or Null value leaves what the first pass
    // stored.
    for (const AnyOption& option : Options) {
        std::visit(
            [&](const auto& o) {
                const auto value = SessionSettingValue(QString::fromLatin1(o.key->twin), row);
                if (value && !value->isNull())
                    takeDatabaseValue(options.*o.member, *value);
            },
            option);
    }
    return options;
}

// Fits a value into its bit field, so that it never spills into the neighbouring bits: outside
// 0 to the field's highest value it is sent as the nearer end, with one error-log line.
class FieldFit {
public:
    explicit FieldFit(SectionId section) : m_section(section) {}

    int operator()(int16_t value, int highest, const char* field) const {
        // With a highest value of 7, a 9 becomes 7 and a -1 becomes 0. Unfitted, 9 shifted left by
        // 5 would be 288, which the cast to a byte cuts to 32, and that reads as a time of 1.
        const int fitted = std::clamp<int>(value, 0, highest);
        if (fitted != value)
            WriteErrorLog(QStringLiteral("BuildTableSettings; Section=%1; %2=%3 does not fit 0 "
                                         "to %4; sent as %5")
                              .arg(m_section.value)
                              .arg(QLatin1String(field))
                              .arg(value)
                              .arg(highest)
                              .arg(fitted));
        return fitted;
    }

private:
    SectionId m_section;
};

int bit(bool on) {
    return on ? 1 : 0;
}

// A two-bit on/off field: 11 on, 10 off.
int onOff(bool on) {
    // The upper bit is set either way, so a field written here is never 00.
    return on ? 0b11 : 0b10;
}

// A two-bit field of an option with a detail: 10 off; on, 01 with the detail and 11 without.
int onWithDetail(bool on, bool detail) {
    // The detail is ignored while the option is off: off with the detail set is still 10.
    return !on ? 0b10 : detail ? 0b01 : 0b11;
}

// The bits that stand for a choice 0, 1, 2, ...; any other value gives 0.
int choice(int16_t value, std::initializer_list<int> bits) {
    // With the list 00, 10, 11 the value 2 gives 11, while 3 and -1 give 0. Nothing is logged for
    // a value off the list, unlike in FieldFit.
    return value >= 0 && size_t(value) < bits.size() ? bits.begin()[value] : 0;
}

int resultEntry(int16_t method) {
    // Methods 0, 1 and 2 go as 10, 11 and 01; any other method gives 00, which none of these three
    // uses.
    return choice(method, {0b10, 0b11, 0b01});
}

// The numeric value of the PIN's character; 0 for one that is not a digit or is missing.
int pinDigit(const QString& pin, int position) {
    // A position past the end yields the null character, which fails the digit test. The text 12
    // is therefore sent as 1, 2, 0, 0, since padding on the left happens only for numbers taken
    // from the database.
    const QChar c = position < pin.size() ? pin.at(position) : QChar();
    return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : 0;
}

Bytes recorderLayout(const TerminalOptions& o, const FieldFit& fit) {
    const int verification = fit(o.VerificationTime, 7, "VerificationTime");
    const int powerOff = fit(o.AutopoweroffTime, 255, "AutopoweroffTime");
    // In the first byte bits 0-1 hold the hand record validation, bit 2 the contract, bit 4 is
    // always 1 and bits 5-7 hold the verification time. Validation on, ShowContract 0 and a time
    // of 3 give 3 + 4 + 16 + 96 = 119. The last two bytes are always 0 and keep the length at
    // four.
    return {uint8_t(onOff(o.HandRecordValidation) | bit(o.ShowContract != 1) << 2 | 1 << 4 |
                    verification << 5),
            uint8_t(powerOff), 0, 0};
}

Bytes standardLayout(const TerminalOptions& o, const FieldFit& fit) {
    const int scorePoints = fit(o.ScorePoints, 1, "ScorePoints");
    const int verification = fit(o.VerificationTime, 7, "VerificationTime");
    const int powerOff = fit(o.AutopoweroffTime, 255, "AutopoweroffTime");
    // Bit 4 of the first byte is always 1. Results shown without the own-result detail (11),
    // ShowContract 1, score points 1 and a verification time of 2 give 3 + 0 + 8 + 16 + 64 = 91.
    // The third and fourth bytes hold four two-bit fields each, lowest bits first, so a third byte
    // with all four options off is 10101010.
    return {uint8_t(onWithDetail(o.ShowResults, o.ShowOwnResult) | bit(o.ShowContract != 1) << 2 |
                    scorePoints << 3 | 1 << 4 | verification << 5),
            uint8_t(powerOff),
            uint8_t(onOff(o.RepeatResults) | onOff(o.ShowPercentage) << 2 | onOff(o.LeadCard) << 4 |
                    onWithDetail(o.MemberNumbers, o.MemberNumbersNoBlankEntry) << 6),
            uint8_t(onOff(o.ShowPairNumbers) | resultEntry(o.EnterResultsMethod) << 2 |
                    onOff(o.IntermediateResults) << 4 | onOff(o.BoardOrderVerification) << 6)};
}

Bytes secondGenerationLayout(const TerminalOptions& o, bool resetTerminal, bool scoringProgramFlag,
                             bool crossImpsType4, const FieldFit& fit) {
    // Stops at 127 because bit 7 of the same byte is the reset flag: a time of 20 with a reset
    // gives 20 + 128 = 148, and a time of 148 let through would reset the terminal.
    const int powerOff = fit(o.AutopoweroffTime, 127, "AutopoweroffTime");
    const int verification = fit(o.VerificationTime, 7, "VerificationTime");
    const int numberValidation = fit(o.TM2NumberValidation, 15, "TM2NumberValidation");
    // The game summary's bit is sent only together with a ranking of 1 or 2; with any other
    // ranking the option has no effect.
    const bool rankingShown = o.TM2Ranking == 1 || o.TM2Ranking == 2;
    const QString& pin = o.TM2PINcode;
    // Ten bytes whose order and bit positions are the format itself, so entries may not be moved.
    // PIN digits go two to a byte, the earlier one in the low half: 1234 becomes 0x21, 0x43.
    // Options that depend on another are masked with it: the first board entered manually needs
    // the automatic board number, number entry in each round needs member numbers, and preloading
    // needs both of these.
    return {
        uint8_t(powerOff | bit(resetTerminal) << 7),
        uint8_t(pinDigit(pin, 0) | pinDigit(pin, 1) << 4),
        uint8_t(pinDigit(pin, 2) | pinDigit(pin, 3) << 4),
        uint8_t(verification | bit(o.MemberNumbers) << 3 | bit(!o.MemberNumbersNoBlankEntry) << 4 |
                bit(o.LeadCard) << 5 | resultEntry(o.EnterResultsMethod) << 6),
        // The overview: bit 2 for the frequency lists, bits 3-4 the lines and score columns.
        uint8_t(bit(o.ShowResults) | bit(!o.ShowOwnResult) << 1 |
                choice(o.TM2ResultsOverview, {0b111, 0b101, 0b011, 0b110, 0b100, 0b010}) << 2 |
                bit(o.ShowPercentage) << 5 | bit(crossImpsType4) << 6 |
                bit(o.TM2NextSeatings) << 7),
        uint8_t(bit(o.TM2AutoBoardNumber) | bit(o.BoardOrderVerification) << 1 |
                bit(o.TM2RemainingBoards) << 2 | bit(o.ShowPairNumbers) << 3 |
                bit(o.ShowContract != 1) << 4 | bit(o.ScorePoints != 0) << 5 |
                bit(o.IntermediateResults) << 6 | bit(o.TM2ConfirmNP) << 7),
        uint8_t(bit(o.TM2ScoreRecap) | bit(o.TM2ScoreCorrection) << 1 |
                choice(o.TM2PairNumberEntry, {0b00, 0b10, 0b11}) << 2 |
                bit(o.TM2ResetFunctionKey) << 4 |
                choice(o.TM2ShowPlayerNames, {0b00, 0b11, 0b10}) << 5 |
                bit(o.TM2AutoShowScoreRecap) << 7),
        uint8_t(bit(o.TM2RecordBidding) | bit(o.TM2RecordPlay) << 1 |
                bit(o.TM2ValidateRecording) << 2 | bit(o.TM2ShowHands) << 3 |
                numberValidation << 4),
        uint8_t(choice(o.TM2Ranking, {0b00, 0b11, 0b01}) |
                bit(o.TM2GameSummary && rankingShown) << 2 | bit(o.TM2SummaryPoints == 1) << 3 |
                bit(scoringProgramFlag) << 4 |
                bit(o.TM2EnterHandRecord && o.TM2EnterHandRecordWhen == 1) << 5 |
                bit(o.TM2ViewHandRecord) << 6 |
                bit(o.TM2EnterHandRecord && o.TM2EnterHandRecordWhen == 0) << 7),
        uint8_t(bit(o.TM2FirstBoardManually && o.TM2AutoBoardNumber) |
                bit(o.TM2ValidateLeadCard) << 1 |
                bit(o.TM2NumberEntryEachRound && o.MemberNumbers) << 2 |
                bit(o.TM2NumberEntryEachRound && o.TM2NumberEntryPreloadValues && o.MemberNumbers)
                    << 3 |
                bit(o.TM2TDCall) << 4 | bit(o.RepeatResults) << 5),
    };
}

} // namespace

Bytes BuildTableSettings(SectionId section, bool resetTerminal, bool scoringProgramFlag,
                         int serverType) {
    // Read before the layout is chosen, so a database error leaves here for every server type.
    const TerminalOptions options = readOptions(section, serverType);
    const FieldFit fit(section);
    switch (serverType) {
    case RecorderServerType:
        return recorderLayout(options, fit);
    case SecondGenerationServerType:
        // Only this layout carries the reset, the scoring-program flag and the cross-IMP type; the
        // other two ignore those arguments. The section table is therefore looked up in this case
        // alone.
        return secondGenerationLayout(
            options, resetTerminal, scoringProgramFlag,
            RunningSession.SectionTable[section].ScoringType == CrossImpsScoringType4, fit);
    default:
        return standardLayout(options, fit);
    }
}

Bytes BuildTableSettings(SectionId section, bool resetTerminal, bool scoringProgramFlag) {
    return BuildTableSettings(section, resetTerminal, scoringProgramFlag, GetServerType());
}

} // namespace tally
