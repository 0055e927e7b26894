/*
 * Holds the table that ties each terminal option to its settings key, its control, its place in
 * the profile file and its conversion from the database. The table is built once, on the first
 * call of TerminalOptions(), and the lookups hand out pointers and references into it. Its own
 * order is that of the profile file, while DatabaseOrderedOptions() derives a second order from
 * the numbers in the rows. LeadingNumber stands apart and turns typed text into a bounded whole
 * number.
 */
#include "options/TerminalOptionCatalogue.h"

#include "platform/Error.h"
#include "platform/VbHelpers.h"

#include <algorithm>

namespace tally {

namespace {

using W = OptionWidget;
using D = DatabaseKind;
constexpr ProfileSection One = ProfileSection::Tallymaker;
constexpr ProfileSection Two = ProfileSection::TallymakerII;

} // namespace

QString TerminalOption::sectionName() const {
    if (section == ProfileSection::Tallymaker)
        return QStringLiteral("Tallymaker");
    // Earlier installations address this one key in lower case; the section names compare
    // without regard to case, so it lands in the same section.
    if (setting == &SettingKeys::SummaryPoints)
        return QStringLiteral("tallymakerII");
    return QStringLiteral("TallymakerII");
}

const std::vector<TerminalOption>& TerminalOptions() {
    namespace K = SettingKeys;
    // A row lists the key, widget, control name, button count, profile section, database
    // conversion, database position and the locked-save flag. The row order is the profile order,
    // so a new option belongs where the file should have it. The database positions run from 1 to
    // 47 without gaps or duplicates, and a new one has to keep them unique. A group's button count
    // is also the limit that values from a profile or the database are checked against. The vector
    // is constant and static, so pointers to its rows stay valid while the program runs.
    static const std::vector<TerminalOption> options = {
        {&K::AutoPowerOffPeriod, W::Number, "txtAutoPowerOff", 0, One, D::Text, 12, true},
        {&K::PreviousResults, W::Check, "chkOverzicht", 0, One, D::Check, 1, true},
        {&K::OwnResult, W::Check, "chkEigenScore", 0, One, D::Check, 3, true},
        {&K::VerificationMessage, W::NumberList, "cmbWachttijd", 0, One, D::ListMinusOne, 13, true},
        {&K::RepeatResult, W::Check, "chkRepeatResults", 0, One, D::Check, 2, true},
        {&K::ShowPercentage, W::Check, "chkShowPercentage", 0, One, D::Check, 5, true},
        {&K::LeadCardEntry, W::Check, "chkLeadCard", 0, One, D::Check, 15, true},
        {&K::MemberNumbers, W::Check, "chkMemberNumbers", 0, One, D::Check, 17, true},
        {&K::MemberNumbersRequired, W::Check, "chkMemberNumbersCompulsory", 0, One, D::Check, 18,
         true},
        {&K::Contract, W::Group, "optContractWeergave", 2, One, D::Group, 14, true},
        {&K::ClubsCharacter, W::TextList, "cboContractNotatie_0", 0, One, D::None, 0, false},
        {&K::DiamondsCharacter, W::TextList, "cboContractNotatie_1", 0, One, D::None, 0, false},
        {&K::HeartsCharacter, W::TextList, "cboContractNotatie_2", 0, One, D::None, 0, false},
        {&K::SpadesCharacter, W::TextList, "cboContractNotatie_3", 0, One, D::None, 0, false},
        {&K::NoTrumpCharacter, W::TextList, "cboContractNotatie_4", 0, One, D::None, 0, false},
        {&K::ScorePerspective, W::Group, "optScorePerspective", 2, One, D::Group, 7, true},
        {&K::MaxResults, W::List, "cboMaxResults", 0, One, D::List, 4, true},
        {&K::GroupSections, W::Check, "chkGroupSections", 0, One, D::Check, 6, true},
        {&K::ResultEntry, W::List, "cboResultEntry", 0, One, D::List, 8, true},
        {&K::IntermediateContract, W::Check, "chkSendContract", 0, One, D::Check, 10, true},
        {&K::ShowPairNumbers, W::Check, "chkShowPairNumbers", 0, One, D::Check, 9, true},
        {&K::BoardOrderVerification, W::Check, "chkBoardOrder", 0, One, D::Check, 11, true},
        {&K::HandRecordValidation, W::Check, "chkValidateHandRecord", 0, One, D::None, 0, false},

        {&K::MemberNumberValidation, W::Rule, "chkNumberValidation", 0, Two, D::Rule, 47, false},
        {&K::MemberNumberEachRound, W::Check, "chkEnterNumbersEachRound", 0, Two, D::Check, 19,
         false},
        {&K::MemberNumberPreload, W::Check, "chkPreloadMemberNumbers", 0, Two, D::Check, 20, false},
        {&K::ValidateLeadCard, W::Check, "chkValidateLeadCard", 0, Two, D::Check, 16, false},
        {&K::TM2OverviewResults, W::List, "cboResultsOverviewType", 0, Two, D::List, 31, false},
        {&K::PairNumberEntry, W::Group, "optPairNumberEntry", 3, Two, D::Group, 41, false},
        {&K::ShowPlayerNames, W::Group, "optPlayernames", 3, Two, D::Group, 42, false},
        {&K::LookupTMPlayerDB, W::Group, "optNameSource", 4, Two, D::Group, 43, false},
        {&K::TextBasedNumber, W::Check, "chkLeadingZero", 0, Two, D::Check, 44, false},
        {&K::ShowRank, W::List, "cboRanking", 0, Two, D::List, 32, false},
        {&K::GameSummary, W::Check, "chkGameSummary", 0, Two, D::Check, 33, false},
        {&K::SummaryPoints, W::Group, "optSummaryPoints", 2, Two, D::Group, 40, false},
        {&K::ViewHandRecord, W::Check, "chkViewHandrecords", 0, Two, D::Check, 38, false},
        {&K::EnterHandRecord, W::Check, "chkEnterHandrecords", 0, Two, D::Check, 39, false},
        {&K::EnterHandRecordEndOf, W::Group, "optEnterHandRecord", 2, Two, D::Group, 45, false},
        {&K::PIN, W::Text, "txtPIN", 0, Two, D::Pin, 21, false},
        {&K::NoPlayByTD, W::Check, "chkNoPlayByTD", 0, Two, D::Check, 22, false},
        {&K::TDCall, W::Check, "chkTDcall", 0, Two, D::Check, 23, false},
        {&K::BoardsToGo, W::Check, "chkBoardsToGo", 0, Two, D::Check, 24, false},
        {&K::NextSeatings, W::Check, "chkNextSeatings", 0, Two, D::Check, 25, false},
        {&K::ScoreRecap, W::Check, "chkScoreRecap", 0, Two, D::Check, 26, false},
        {&K::AutoShowScoreRecap, W::Check, "chkShowScoreRecapAutomatically", 0, Two, D::Check, 27,
         false},
        {&K::AllowScoreErase, W::Check, "chkAllowScoreErase", 0, Two, D::Check, 28, false},
        {&K::AutoBoardNumber, W::Check, "chkAutoBoardNumber", 0, Two, D::Check, 29, false},
        {&K::FirstBoardManually, W::Check, "chkFirstBoardManually", 0, Two, D::Check, 30, false},
        {&K::ResetFunctionKey, W::Check, "chkRESETFunctionKey", 0, Two, D::Check, 46, false},
        {&K::RecordBidding, W::Check, "chkRecording_0", 0, Two, D::Check, 34, false},
        {&K::RecordPlay, W::Check, "chkRecording_1", 0, Two, D::Check, 35, false},
        {&K::ValidateRecording, W::Check, "chkRecording_2", 0, Two, D::Check, 36, false},
        {&K::ShowHands, W::Check, "chkRecording_3", 0, Two, D::Check, 37, false},
    };
    return options;
}

std::vector<const TerminalOption*> DatabaseOrderedOptions() {
    // Holds pointers to the rows, not copies; the caller owns the vector but not the options.
    std::vector<const TerminalOption*> ordered;
    for (const TerminalOption& option : TerminalOptions()) {
        // Position 0 marks an option that the database does not set, such as the five contract
        // characters, so it stays out of the pass.
        if (option.databaseOrder > 0)
            ordered.push_back(&option);
    }
    // The table order differs from the pass: ValidateLeadCard stands in the second section but has
    // position 16, right after LeadCardEntry with 15. std::sort does not keep equal elements in
    // order, so two rows with the same number could come out either way.
    std::sort(ordered.begin(), ordered.end(), [](const TerminalOption* a, const TerminalOption* b) {
        return a->databaseOrder < b->databaseOrder;
    });
    return ordered;
}

const TerminalOption* FindTerminalOption(const QString& key) {
    for (const TerminalOption& option : TerminalOptions()) {
        // Compares the key text with regard to case, so a key in another spelling gives nullptr.
        if (option.key() == key)
            return &option;
    }
    return nullptr;
}

const TerminalOption& TerminalOptionOf(const SettingKey& key) {
    for (const TerminalOption& option : TerminalOptions()) {
        // Compares addresses, so the caller must pass the SettingKeys object itself. A copy with
        // the same text is not found and raises the error.
        if (option.setting == &key)
            return option;
    }
    throw TmError(ErrorNumber::InvalidArgument,
                  QStringLiteral("The key %1 is no terminal option").arg(QLatin1String(key.key)));
}

int LeadingNumber(const QString& text) {
    // Any number beyond the 16-bit range is out of every check's range just as well.
    const double value = std::clamp(RoundHalfEven(Val(text)), -100000.0, 100000.0);
    return static_cast<int>(value);
}

} // namespace tally
